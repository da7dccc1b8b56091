#pragma once
// Turning, cropping and shrinking decoded pictures.
#include "uploads/pixels.hpp"

namespace tavelo::uploads {

// The picture turned upright for an EXIF orientation (1 to 8; anything else leaves it as is).
pixels orient(const pixels& in, int exif_orientation);

// The largest centred square.
pixels crop_centre_square(const pixels& in);

// Shrinks to out_width x out_height (each at most the input's) by area averaging: every output
// pixel is the mean of the input area it covers, partial pixels weighted by their covered share,
// colours weighted by alpha so that transparent pixels lend no colour to their neighbours.
pixels downscale_area(const pixels& in, int out_width, int out_height);

// Shrinks proportionally so that neither side exceeds max_side; smaller pictures are kept as they are.
pixels fit_within(const pixels& in, int max_side);

}  // namespace tavelo::uploads
