#include "file_commands.hpp"

namespace tavelo {
namespace {

// Long enough for any name the interface suggests; a save dialog shows no more anyway.
constexpr std::size_t max_file_name_bytes = 200;

}  // namespace

std::string plain_file_name(std::string_view suggested) {
  // Only the last path element counts: the dialog, not the page, chooses the folder.
  if (auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name;
  for (unsigned char c : suggested) {
    if (name.size() >= max_file_name_bytes) break;
    if (c < 0x20 || c == 0x7f) continue;
    name.push_back(static_cast<char>(c));
  }
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(name.begin());
  return name;
}

void add_file_commands(command_dispatcher& dispatcher, file_saver& saver) {
  dispatcher.add({
      .name = "save_file",
      .args = {{.name = "suggestedName", .kind = arg_kind::text}, {.name = "contents", .kind = arg_kind::text}},
      .scope = command_scope::own,
      .handler =
          [&saver](const command_args& args, command_reply reply) {
            std::string name = plain_file_name(args.text("suggestedName"));
            if (name.empty()) name = "export.csv";
            saver.save(name, args.text("contents"),
                       [reply = std::move(reply)](std::expected<std::optional<std::string>, std::string> saved) {
                         if (!saved) return reply(std::unexpected(std::move(saved.error())));
                         if (!*saved) return reply(nlohmann::json{{"saved", false}});
                         reply(nlohmann::json{{"saved", true}, {"fileName", **saved}});
                       });
          },
  });
}

}  // namespace tavelo
