#include <gtest/gtest.h>

#include "uploads/exif_orientation.hpp"
#include "uploads/image_geometry.hpp"

namespace tavelo::uploads {
namespace {

// One grey sample per pixel value, so that positions can be told apart after a move.
pixels numbered(int width, int height) {
  pixels p = pixels::blank(width, height, 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px = p.at(x, y);
      px[0] = px[1] = px[2] = static_cast<std::uint8_t>(10 * y + x);
    }
  }
  return p;
}

struct position {
  int x;
  int y;
};

position find(const pixels& p, std::uint8_t value) {
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (p.at(x, y)[0] == value) return {x, y};
    }
  }
  return {-1, -1};
}

// Where the stored first row begins and which way it runs once shown upright, read off the EXIF
// definitions ("row 0 is the visual right-hand side, column 0 the visual top" for 6, and so on).
TEST(ImageGeometry, TurnsEveryExifOrientationUpright) {
  struct kase {
    int orientation;
    position first;   // where stored (0, 0) lands on a 4 x 3 picture
    position second;  // where stored (1, 0) lands
  };
  const kase cases[] = {
      {1, {0, 0}, {1, 0}}, {2, {3, 0}, {2, 0}}, {3, {3, 2}, {2, 2}}, {4, {0, 2}, {1, 2}},
      {5, {0, 0}, {0, 1}}, {6, {2, 0}, {2, 1}}, {7, {2, 3}, {2, 2}}, {8, {0, 3}, {0, 2}},
  };
  const pixels stored = numbered(4, 3);
  for (const auto& c : cases) {
    const pixels shown = orient(stored, c.orientation);
    const bool turned = c.orientation >= 5;
    EXPECT_EQ(shown.width, turned ? 3 : 4) << c.orientation;
    EXPECT_EQ(shown.height, turned ? 4 : 3) << c.orientation;
    for (auto [value, want] : {std::pair{std::uint8_t{0}, c.first}, std::pair{std::uint8_t{1}, c.second}}) {
      auto at = find(shown, value);
      EXPECT_EQ(at.x, want.x) << "orientation " << c.orientation << ", stored pixel " << int(value);
      EXPECT_EQ(at.y, want.y) << "orientation " << c.orientation << ", stored pixel " << int(value);
    }
  }
}

TEST(ImageGeometry, AreaAveragingWeighsPartlyCoveredPixels) {
  struct kase {
    std::vector<std::uint8_t> row;  // one row of grey samples
    int out_width;
    std::vector<int> expected;
  };
  const kase cases[] = {
      {{0, 255, 0, 255}, 2, {128, 128}},  // whole pixels: plain means (127.5 rounds up)
      {{0, 255, 0}, 2, {85, 85}},         // the middle pixel is split half and half
      {{30, 60, 90, 120, 150, 180}, 1, {105}},
      {{10, 20, 30}, 3, {10, 20, 30}},  // same size: untouched
  };
  for (const auto& c : cases) {
    pixels in = pixels::blank(static_cast<int>(c.row.size()), 2, 3);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < in.width; ++x) {
        std::uint8_t* px = in.at(x, y);
        px[0] = px[1] = px[2] = c.row[static_cast<std::size_t>(x)];
      }
    }
    pixels out = downscale_area(in, c.out_width, 1);
    ASSERT_EQ(out.width, c.out_width);
    ASSERT_EQ(out.height, 1);
    for (int x = 0; x < out.width; ++x) EXPECT_EQ(out.at(x, 0)[0], c.expected[static_cast<std::size_t>(x)]) << x;
  }
}

TEST(ImageGeometry, TransparentPixelsLendNoColour) {
  pixels in = pixels::blank(2, 1, 4);
  const std::uint8_t red[] = {255, 0, 0, 255};
  const std::uint8_t clear_green[] = {0, 255, 0, 0};
  std::copy_n(red, 4, in.at(0, 0));
  std::copy_n(clear_green, 4, in.at(1, 0));
  pixels out = downscale_area(in, 1, 1);
  const std::uint8_t* px = out.at(0, 0);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0) << "the invisible green must not tint the result";
  EXPECT_EQ(px[3], 128);
  EXPECT_TRUE(out.has_transparency());
}

TEST(ImageGeometry, CropsTheCentreSquareAndFitsTheLongestSide) {
  const pixels wide = numbered(5, 3);
  const pixel_view square = crop_centre_square(wide);
  ASSERT_EQ(square.width, 3);
  ASSERT_EQ(square.height, 3);
  EXPECT_EQ(square.at(0, 0)[0], 1) << "one column cut on each side";
  EXPECT_EQ(square.at(2, 2)[0], 23);
  const pixels upright = numbered(2, 5);
  const pixel_view tall = crop_centre_square(upright);
  EXPECT_EQ(tall.at(0, 0)[0], 10) << "of three rows cut, one goes from the top";

  struct kase {
    int width, height, max_side, want_width, want_height;
  };
  const kase fits[] = {
      {400, 100, 200, 200, 50}, {100, 400, 200, 50, 200}, {150, 90, 200, 150, 90}, {301, 3, 100, 100, 1}};
  for (const auto& f : fits) {
    pixels out = fit_within(pixels::blank(f.width, f.height, 3), f.max_side);
    EXPECT_EQ(out.width, f.want_width) << f.width << "x" << f.height;
    EXPECT_EQ(out.height, f.want_height) << f.width << "x" << f.height;
  }
}

// An APP1 segment holding a TIFF header and one IFD entry: the orientation tag with `value`.
std::string exif_segment(bool little_endian, std::uint16_t tag, std::uint16_t type, std::uint16_t value) {
  auto u16 = [&](std::uint16_t v) {
    return little_endian ? std::string{char(v & 0xFF), char(v >> 8)} : std::string{char(v >> 8), char(v & 0xFF)};
  };
  auto u32 = [&](std::uint32_t v) {
    return little_endian ? u16(std::uint16_t(v & 0xFFFF)) + u16(std::uint16_t(v >> 16))
                         : u16(std::uint16_t(v >> 16)) + u16(std::uint16_t(v & 0xFFFF));
  };
  std::string tiff = (little_endian ? "II" : "MM") + u16(42) + u32(8) + u16(1) + u16(tag) + u16(type) + u32(1) +
                     u16(value) + u16(0) + u32(0);
  std::string payload = std::string("Exif\0\0", 6) + tiff;
  const std::size_t length = payload.size() + 2;
  return std::string("\xFF\xE1") + char(length >> 8) + char(length & 0xFF) + payload;
}

TEST(ExifOrientation, ReadsTheTagOrFallsBackToUpright) {
  const std::string soi = "\xFF\xD8";
  const std::string jfif = std::string("\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 18);
  const std::string scan = "\xFF\xDA\x00\x02";
  struct kase {
    std::string file;
    int want;
  };
  const kase cases[] = {
      {soi + jfif + exif_segment(true, 0x0112, 3, 6) + scan, 6},
      {soi + exif_segment(false, 0x0112, 3, 8) + scan, 8},
      {soi + jfif + scan, 1},                                     // no EXIF at all
      {soi + exif_segment(true, 0x0112, 3, 9) + scan, 1},         // no such orientation
      {soi + exif_segment(true, 0x0112, 4, 6) + scan, 1},         // wrong field type
      {soi + exif_segment(true, 0x0110, 3, 6) + scan, 1},         // another tag
      {soi + exif_segment(true, 0x0112, 3, 6).substr(0, 20), 1},  // cut short
      {soi + scan + exif_segment(true, 0x0112, 3, 6), 1},         // after the image data: not metadata
  };
  for (const auto& c : cases) EXPECT_EQ(jpeg_orientation(c.file), c.want) << ::testing::PrintToString(c.file);
}

}  // namespace
}  // namespace tavelo::uploads
