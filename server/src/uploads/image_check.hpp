#pragma once
// What an uploaded picture goes through before anything of it is kept: its signature must match
// the declared type, its header must declare a sane size, it must decode; then it is turned
// upright, shrunk and written afresh (which drops EXIF location, comments, colour profiles and
// anything appended), together with a square thumbnail.
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "uploads/image_format.hpp"
#include "uploads/pixels.hpp"

namespace tavelo::uploads {

struct encoded_picture {
  std::string bytes;
  std::string_view media_type;  // image/jpeg for opaque pictures, image/png when some pixel is see-through
  std::string_view extension;   // "jpg" or "png"
  int width = 0;
  int height = 0;
};

struct prepared_picture {
  encoded_picture kept;
  encoded_picture thumbnail;
};

// 415 when the bytes are not a picture of the declared type; 400 when damaged or too large.
result<prepared_picture> prepare_picture(image_type declared, std::string_view bytes);

// The kept picture and thumbnail of pixels that are already upright.
result<prepared_picture> prepare_from_pixels(const pixels& upright);

}  // namespace tavelo::uploads
