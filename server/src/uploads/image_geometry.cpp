/*
 * Crops, turns and shrinks 8-bit pixels between decoding and encoding. Cropping only returns a
 * narrower view into the same memory, so the source pixels must outlive it, while turning and
 * shrinking fill new pixels. Shrinking averages by area: the share of each input row and column
 * that falls under an output pixel is worked out first, then used as its weight. Rows are walked
 * through the view's own addressing because a cropped view's rows lie further apart than its
 * width.
 */
#include "uploads/image_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace tavelo::uploads {
namespace {

// Where output pixel (ox, oy) comes from, for each EXIF orientation; w and h are the input's size.
struct source_point {
  int x;
  int y;
};
// Maps backwards, from output to input, so each output pixel is filled exactly once. For
// orientations 5 to 8 the output is h wide and w high. With orientation 6 and a 4 x 3 input,
// output (0, 0) comes from (0, 2), the bottom left corner.
source_point source_of(int orientation, int ox, int oy, int w, int h) {
  switch (orientation) {
    case 2:
      return {w - 1 - ox, oy};  // mirrored
    case 3:
      return {w - 1 - ox, h - 1 - oy};  // turned half way
    case 4:
      return {ox, h - 1 - oy};  // mirrored top to bottom
    case 5:
      return {oy, ox};  // transposed
    case 6:
      return {oy, h - 1 - ox};  // needs a quarter turn clockwise
    case 7:
      return {w - 1 - oy, h - 1 - ox};  // transversed
    case 8:
      return {w - 1 - oy, ox};  // needs a quarter turn anticlockwise
    default:
      return {ox, oy};
  }
}

// The input columns (or rows) that output column `o` covers, with the covered share of each.
struct span_weight {
  int index;
  double weight;
};
// Shrinking 5 to 2 gives a step of 2.5: output 0 takes inputs 0 and 1 whole and half of 2, output
// 1 the other half of 2 and all of 3 and 4. The weights of one output add up to the step, not to
// 1, so the caller has to divide.
std::vector<std::vector<span_weight>> coverage(int in_size, int out_size) {
  std::vector<std::vector<span_weight>> out(static_cast<std::size_t>(out_size));
  const double step = static_cast<double>(in_size) / out_size;
  for (int o = 0; o < out_size; ++o) {
    const double from = o * step;
    const double to = std::min<double>(in_size, (o + 1) * step);
    for (int i = static_cast<int>(std::floor(from)); i < in_size && i < to; ++i) {
      double w = std::min<double>(to, i + 1) - std::max<double>(from, i);
      if (w > 0) out[static_cast<std::size_t>(o)].push_back({i, w});
    }
  }
  return out;
}

std::uint8_t to_sample(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

bool pixels::has_transparency() const { return pixel_view(*this).has_transparency(); }

bool pixel_view::has_transparency() const {
  if (channels != 4) return false;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* p = at(0, y);
    for (int x = 0; x < width; ++x, p += 4) {
      if (p[3] != 255) return true;
    }
  }
  return false;
}

pixels pixel_view::copy() const {
  pixels out = pixels::blank(width, height, channels);
  const auto row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  for (int y = 0; y < height; ++y) std::copy_n(at(0, y), row_bytes, out.at(0, y));
  return out;
}

bool turns(int exif_orientation) { return exif_orientation >= 2 && exif_orientation <= 8; }

pixels orient(pixel_view in, int exif_orientation) {
  if (!turns(exif_orientation)) return in.copy();
  // Orientations 5 to 8 exchange width and height.
  const bool swaps = exif_orientation >= 5;
  pixels out = pixels::blank(swaps ? in.height : in.width, swaps ? in.width : in.height, in.channels);
  const auto n = static_cast<std::size_t>(in.channels);
  for (int oy = 0; oy < out.height; ++oy) {
    for (int ox = 0; ox < out.width; ++ox) {
      auto [sx, sy] = source_of(exif_orientation, ox, oy, in.width, in.height);
      std::copy_n(in.at(sx, sy), n, out.at(ox, oy));
    }
  }
  return out;
}

// An odd leftover pixel stays on the right or bottom: 7 x 4 gives side 4 and left 1, dropping one
// column on the left and two on the right.
pixel_view crop_centre_square(pixel_view in) {
  const int side = std::min(in.width, in.height);
  const int left = (in.width - side) / 2;
  const int top = (in.height - side) / 2;
  return {in.at(left, top), side, side, in.channels, in.stride};
}

// Never enlarges, since the clamps hold the output to the input's size. The input must be at least
// one pixel a side, or the clamp bounds would cross.
pixels downscale_area(pixel_view in, int out_width, int out_height) {
  out_width = std::clamp(out_width, 1, in.width);
  out_height = std::clamp(out_height, 1, in.height);
  if (out_width == in.width && out_height == in.height) return in.copy();
  const auto columns = coverage(in.width, out_width);
  const auto rows = coverage(in.height, out_height);
  const bool alpha = in.channels == 4;
  // Input pixels per output pixel, which is what the weights of one output pixel add up to.
  const double area = (static_cast<double>(in.width) / out_width) * (static_cast<double>(in.height) / out_height);
  pixels out = pixels::blank(out_width, out_height, in.channels);
  // One output row at a time: the input rows it covers are summed into `acc` (colour premultiplied
  // by alpha), then each run of columns is summed into one pixel. Memory stays one input row wide.
  std::vector<double> acc(static_cast<std::size_t>(in.width) * 4);
  for (int oy = 0; oy < out_height; ++oy) {
    std::fill(acc.begin(), acc.end(), 0.0);
    for (const auto& [sy, wy] : rows[static_cast<std::size_t>(oy)]) {
      const std::uint8_t* p = in.at(0, sy);
      for (int x = 0; x < in.width; ++x, p += in.channels) {
        const double a = alpha ? p[3] / 255.0 : 1.0;
        double* s = &acc[static_cast<std::size_t>(x) * 4];
        s[0] += p[0] * a * wy;
        s[1] += p[1] * a * wy;
        s[2] += p[2] * a * wy;
        s[3] += a * wy;
      }
    }
    for (int ox = 0; ox < out_width; ++ox) {
      double sum[4] = {0, 0, 0, 0};
      for (const auto& [sx, wx] : columns[static_cast<std::size_t>(ox)]) {
        const double* s = &acc[static_cast<std::size_t>(sx) * 4];
        for (int c = 0; c < 4; ++c) sum[c] += s[c] * wx;
      }
      std::uint8_t* o = out.at(ox, oy);
      const double coverage_alpha = sum[3];
      // Dividing by the summed alpha undoes the premultiplying, so see-through pixels lend no
      // colour. Opaque red averaged with one fully transparent pixel stays red 255, and its alpha
      // becomes 128. With no alpha at all there is nothing to divide by, and the colour is set to
      // black.
      for (int c = 0; c < 3; ++c) o[c] = coverage_alpha > 0 ? to_sample(sum[c] / coverage_alpha) : 0;
      if (alpha) o[3] = to_sample(255.0 * coverage_alpha / area);
    }
  }
  return out;
}

// Keeps the proportions: 4000 x 3000 with a limit of 2048 becomes 2048 x 1536. A picture that
// already fits is left alone, and a very thin one keeps at least one pixel on its short side.
picture_size fitted_size(int width, int height, int max_side) {
  const int longest = std::max(width, height);
  if (longest <= max_side) return {width, height};
  const double scale = static_cast<double>(max_side) / longest;
  const int w = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(height * scale)));
  return {std::min(w, max_side), std::min(h, max_side)};
}

// Returns pixels of its own even when nothing needs shrinking, as downscale_area then makes a
// copy.
pixels fit_within(pixel_view in, int max_side) {
  const picture_size size = fitted_size(in.width, in.height, max_side);
  return downscale_area(in, size.width, size.height);
}

}  // namespace tavelo::uploads
