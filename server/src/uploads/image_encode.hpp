#pragma once
// Writing pixels out as a fresh file: only the picture itself, no metadata of any kind.
#include <string>

#include "core/error.hpp"
#include "uploads/pixels.hpp"

namespace tavelo::uploads {

// Baseline JPEG with 4:2:0 chroma; any alpha channel is ignored.
result<std::string> encode_jpeg(pixel_view in, int quality);

// 8-bit RGB or RGBA PNG, as the pixels are.
result<std::string> encode_png(pixel_view in);

}  // namespace tavelo::uploads
