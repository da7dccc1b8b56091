#pragma once
// Turning, cropping and shrinking decoded pictures. Each reads a view, so that a crop or a part of
// a larger picture is worked on where it lies, never copied whole first.
#include "uploads/pixels.hpp"

namespace tavelo::uploads {

// The picture turned upright for an EXIF orientation (1 to 8; anything else copies it as is).
pixels orient(pixel_view in, int exif_orientation);

// True for the orientations that turn or mirror a picture.
bool turns(int exif_orientation);

// The largest centred square, as a view of the same pixels.
pixel_view crop_centre_square(pixel_view in);

// Shrinks to out_width x out_height (each at most the input's) by area averaging: every output
// pixel is the mean of the input area it covers, partial pixels weighted by their covered share,
// colours weighted by alpha so that transparent pixels lend no colour to their neighbours.
pixels downscale_area(pixel_view in, int out_width, int out_height);

struct picture_size {
  int width = 0;
  int height = 0;
};
// The size that fits within max_side on both sides with the same proportions; smaller pictures
// keep theirs.
picture_size fitted_size(int width, int height, int max_side);

// Shrinks proportionally so that neither side exceeds max_side; smaller pictures are copied as
// they are.
pixels fit_within(pixel_view in, int max_side);

}  // namespace tavelo::uploads
