#pragma once
// Decoding the three accepted formats into pixels, with the size checked from the header first so
// that a small file declaring a huge picture (a decompression bomb) is refused before any memory
// is set aside for it. Where the library can, the picture is shrunk while it is decoded, to no
// less than what the caller will make of it.
#include <cstdint>
#include <limits>
#include <string_view>

#include "core/error.hpp"
#include "uploads/image_format.hpp"
#include "uploads/pixels.hpp"

namespace tavelo::uploads {

struct decode_limits {
  int max_side = 0;
  // The file's own size, for a decoder that holds only a band of rows at a time and the output
  // (a sequential JPEG): the time it takes grows with this.
  std::int64_t max_pixels = 0;
  // What a decoder may set aside for the whole picture at full size before any shrinking: PNG and
  // WebP decode every pixel (up to four bytes each) and a progressive JPEG keeps every
  // coefficient (two bytes a sample). Their pixel limit follows from this.
  std::int64_t max_held_bytes = 0;
};

// The smallest picture that still serves what the caller makes of it: the decoder may shrink
// while the longer side stays at least `long_side` and the shorter at least `short_side` (or
// the picture's own, when smaller). The default keeps the full size.
struct decode_target {
  int long_side = std::numeric_limits<int>::max();
  int short_side = std::numeric_limits<int>::max();
};

struct image_size {
  int width = 0;
  int height = 0;
};

// The size the header declares; 400 when the bytes are not a readable picture of that type.
result<image_size> read_image_size(image_type type, std::string_view bytes);

// 400 for a damaged file or one over the limits (the message states the limit), 415 for a kind of
// that format we do not take (an animated WebP).
result<pixels> decode_image(image_type type, std::string_view bytes, const decode_limits& limits,
                            decode_target target = {});

}  // namespace tavelo::uploads
