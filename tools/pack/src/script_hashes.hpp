#pragma once
// Content-security-policy hash sources of the packed scripts.

#include <string>
#include <vector>

#include "dist_files.hpp"

namespace tavelo::pack {

// One "'sha256-<base64 digest>'" per ".js" file, in key order.
std::vector<std::string> script_hashes(const std::vector<dist_file>& files);

}  // namespace tavelo::pack
