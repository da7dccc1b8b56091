#pragma once
// How a JPEG file is laid out, read from its markers: whether the decoder must hold the whole
// picture's coefficients at once, and how many samples each pixel carries.
#include <optional>
#include <string_view>

namespace tavelo::uploads {

struct jpeg_layout {
  // A progressive file, or one whose first scan carries only some of the components, is decoded
  // from a buffer of every block's coefficients (two bytes a sample) however small the output.
  bool held_whole = false;
  // Samples per pixel over all components: 3 for 4:4:4 colour, 1.5 for 4:2:0, 1 for grey.
  double samples_per_pixel = 0;
};

// Nothing when the markers up to the first scan cannot be read.
std::optional<jpeg_layout> read_jpeg_layout(std::string_view jpeg);

}  // namespace tavelo::uploads
