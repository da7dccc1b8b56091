#pragma once
// Writing the packer's outputs so that an interrupted run never leaves half a file behind.

#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "pack_error.hpp"

namespace tavelo::pack {

// Writes beside the target and renames over it.
std::expected<void, pack_error> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// A Makefile-style dependency file ("target: input...") that Ninja and Make read.
std::string depfile_text(const std::filesystem::path& target, const std::vector<std::filesystem::path>& inputs);

}  // namespace tavelo::pack
