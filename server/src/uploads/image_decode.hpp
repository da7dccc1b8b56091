#pragma once
// Decoding the three accepted formats into pixels, with the size checked from the header first so
// that a small file declaring a huge picture (a decompression bomb) is refused before any memory
// is set aside for it.
#include <cstdint>
#include <string_view>

#include "core/error.hpp"
#include "uploads/image_format.hpp"
#include "uploads/pixels.hpp"

namespace tavelo::uploads {

struct decode_limits {
  int max_side = 0;
  std::int64_t max_pixels = 0;
  // JPEG can be decoded at 1/2, 1/4 or 1/8 of its size for a fraction of the work and memory; the
  // decoder shrinks only while the longer side stays at least this long.
  int smallest_useful_side = 0;
};

struct image_size {
  int width = 0;
  int height = 0;
};

// The size the header declares; 400 when the bytes are not a readable picture of that type.
result<image_size> read_image_size(image_type type, std::string_view bytes);

// 400 for a damaged file or one over the limits, 415 for a kind of that format we do not take
// (an animated WebP).
result<pixels> decode_image(image_type type, std::string_view bytes, const decode_limits& limits);

}  // namespace tavelo::uploads
