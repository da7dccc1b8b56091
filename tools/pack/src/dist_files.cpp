/*
 * Reads a finished interface build into memory as a list of files sorted by key, together with the
 * paths it visited. read_dist checks the folder, walks it recursively and loads each regular file
 * through read_file. The first failure ends the work and is returned as a pack_error with the path
 * in its text, so a caller never gets a partial set.
 */
#include "dist_files.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tavelo::pack {
namespace {

namespace fs = std::filesystem;

std::expected<std::string, pack_error> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    return std::unexpected(
        pack_error{fmt::format("cannot open {}: {}", path.string(), std::generic_category().message(errno))});
  }
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::unexpected(pack_error{fmt::format("cannot read {}", path.string())});
  return bytes;
}

}  // namespace

std::expected<dist_contents, pack_error> read_dist(const fs::path& dir) {
  std::error_code ec;
  auto status = fs::status(dir, ec);
  // A missing folder is let through here so that the next check can give its more helpful message.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return std::unexpected(
        pack_error{fmt::format("cannot read interface build output {}: {}", dir.string(), ec.message())});
  }
  if (!fs::exists(status)) {
    return std::unexpected(
        pack_error{fmt::format("interface build output {} does not exist (build the interface first)", dir.string())});
  }
  if (!fs::is_directory(status)) {
    return std::unexpected(pack_error{fmt::format("interface build output {} is not a directory", dir.string())});
  }

  dist_contents contents;
  // The root, each folder below it and each file read are recorded in inputs, while only files get
  // an entry in contents.files.
  contents.inputs.push_back(dir);
  fs::recursive_directory_iterator it(dir, ec), end;
  // The error_code form of increment reports a failure instead of throwing, and the loop then
  // stops early; the check after the loop tells that apart from a normal end.
  for (; !ec && it != end; it.increment(ec)) {
    const auto& entry = *it;
    if (entry.is_directory(ec)) {
      contents.inputs.push_back(entry.path());
      continue;
    }
    // Sockets, pipes and the like are skipped silently.
    if (!entry.is_regular_file(ec)) continue;
    auto bytes = read_file(entry.path());
    if (!bytes) return std::unexpected(bytes.error());
    // The key is the path below dir with a leading slash: for dir "dist", the file
    // "dist/assets/app.js" becomes "/assets/app.js". generic_string keeps forward slashes on every
    // platform.
    contents.files.push_back(
        {fmt::format("/{}", entry.path().lexically_relative(dir).generic_string()), std::move(*bytes)});
    contents.inputs.push_back(entry.path());
  }
  if (ec) {
    return std::unexpected(
        pack_error{fmt::format("cannot read interface build output {}: {}", dir.string(), ec.message())});
  }

  // The walk has no fixed order. Sorting makes the result repeatable, and both the binary search
  // below and cpp_source need it.
  std::ranges::sort(contents.files, {}, &dist_file::key);
  if (!std::ranges::binary_search(contents.files, std::string("/index.html"), {}, &dist_file::key)) {
    return std::unexpected(pack_error{
        fmt::format("interface build output {} has no index.html: the build is incomplete or damaged", dir.string())});
  }
  return contents;
}

}  // namespace tavelo::pack
