/*
 * Covers the file-saving command in two steps: plain_file_name, which reduces a suggested name to
 * one that cannot point into a folder, and save_file itself, run through a dispatcher with a saver
 * that answers at once. The saver's record shows what would reach the dialog, the reply what the
 * page gets.
 */
#include "file_commands.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavelo {
namespace {

TEST(file_commands, suggested_names_never_name_a_folder) {
  // Both kinds of slash end a folder part, so "folder/" leaves nothing. Leading dots and spaces
  // and the line break are dropped, while inner spaces, quotes and non-ASCII letters stay.
  const std::pair<std::string, std::string> cases[] = {
      {"gala-attendees.csv", "gala-attendees.csv"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\boot.ini", "boot.ini"},
      {"line\nbreak.csv", "linebreak.csv"},
      {" .hidden.csv", "hidden.csv"},
      {"folder/", ""},
      {"Zoë's list.csv", "Zoë's list.csv"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(plain_file_name(given), expected) << given;
}

// Stands in for the desktop's dialog: records what it was asked and answers as told.
struct answering_saver final : file_saver {
  std::string name;
  std::string contents;
  // Three outcomes in one type: a name means saved, an empty optional cancelled, and an error
  // failed.
  std::expected<std::optional<std::string>, std::string> answer = std::optional<std::string>{};
  void save(const std::string& suggested_name, std::string data, done_reply done) override {
    name = suggested_name;
    contents = std::move(data);
    // Answers before save returns, which lets `call` below read its result straight away.
    done(answer);
  }
};

TEST(file_commands, save_file_answers_saved_cancelled_or_why_it_failed) {
  answering_saver saver;
  // No grants at all, so save_file has to work without a grant entry.
  command_dispatcher dispatcher{command_grants{}};
  add_file_commands(dispatcher, saver);
  auto call = [&](const nlohmann::json& args) {
    std::optional<command_result> answer;
    dispatcher.dispatch("main", "save_file", args, [&](command_result result) { answer = std::move(result); });
    return answer.value();
  };

  saver.answer = std::optional<std::string>{"guests.csv"};
  EXPECT_EQ(call({{"suggestedName", "../guests.csv"}, {"contents", "a,b\r\n"}}),
            (nlohmann::json{{"saved", true}, {"fileName", "guests.csv"}}));
  EXPECT_EQ(saver.name, "guests.csv");
  EXPECT_EQ(saver.contents, "a,b\r\n");

  saver.answer = std::optional<std::string>{};
  // Cancelling is a successful reply with `saved` false and no file name, not an error.
  EXPECT_EQ(call({{"suggestedName", "..."}, {"contents", ""}}), (nlohmann::json{{"saved", false}}));
  EXPECT_EQ(saver.name, "export.csv") << "a name with nothing usable left gets a default";

  saver.answer = std::unexpected(std::string("disk full"));
  EXPECT_EQ(call({{"suggestedName", "x.csv"}, {"contents", "x"}}).error(), "disk full");
  EXPECT_FALSE(call({{"suggestedName", "x.csv"}}).has_value()) << "contents are required";
}

}  // namespace
}  // namespace tavelo
