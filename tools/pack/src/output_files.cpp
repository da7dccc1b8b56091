/*
 * Writes a file by filling a ".partial" sibling and renaming it over the target, so a failed write
 * leaves the previous target intact. It also builds the dependency text as a string, which the
 * caller can write the same way.
 */
#include "output_files.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

namespace tavelo::pack {
namespace {

std::string escape_depfile_path(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

}  // namespace

std::expected<void, pack_error> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  auto temporary = path;
  // Appending keeps the temporary in the target's directory, so the rename need not cross
  // filesystems.
  temporary += ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
      return std::unexpected(
          pack_error{fmt::format("cannot create {}: {}", temporary.string(), std::generic_category().message(errno))});
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk may show only now; the stream is tested
    // afterwards.
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return std::unexpected(pack_error{fmt::format("cannot write {}", temporary.string())});
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    // A separate code keeps ec intact for the message.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return std::unexpected(pack_error{fmt::format("cannot replace {}: {}", path.string(), ec.message())});
  }
  return {};
}

std::string depfile_text(const std::filesystem::path& target, const std::vector<std::filesystem::path>& inputs) {
  std::string text = escape_depfile_path(target.string()) + ":";
  for (const auto& input : inputs) text += " \\\n  " + escape_depfile_path(input.string());
  text += "\n";
  return text;
}

}  // namespace tavelo::pack
