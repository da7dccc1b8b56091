#pragma once
// Writes the packed set as a C++ source file that defines the embedded table.

#include <cstdint>
#include <string>
#include <vector>

namespace tavelo::pack {

struct packed_file {
  std::string key;
  std::vector<std::uint8_t> brotli;
};

// Source defining tavelo::embedded_ui_table() and tavelo::embedded_script_hashes();
// `files` must already be sorted by key.
std::string cpp_source(const std::vector<packed_file>& files, const std::vector<std::string>& script_hashes);

}  // namespace tavelo::pack
