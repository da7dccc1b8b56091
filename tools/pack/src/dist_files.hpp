#pragma once
// Reads an interface build output directory into memory, one entry per regular file.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "pack_error.hpp"

namespace tavelo::pack {

struct dist_file {
  std::string key;  // path below the directory with a leading "/", "/" as separator
  std::string bytes;
};

struct dist_contents {
  std::vector<dist_file> files;               // sorted by key
  std::vector<std::filesystem::path> inputs;  // every file and directory read, for the depfile
};

// Fails when the directory is missing or unreadable, or lacks the entry page "index.html".
std::expected<dist_contents, pack_error> read_dist(const std::filesystem::path& dir);

}  // namespace tavelo::pack
