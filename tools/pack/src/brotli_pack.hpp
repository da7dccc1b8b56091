#pragma once
// Brotli compression of the packed files, at the strongest setting the standard format allows.

#include <cstdint>
#include <string>
#include <vector>

namespace tavelo::pack {

// Compresses each input at quality 11 using all cores; the answer is in input order.
std::vector<std::vector<std::uint8_t>> brotli_compress_all(const std::vector<const std::string*>& inputs);

}  // namespace tavelo::pack
