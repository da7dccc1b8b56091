#pragma once
// A decoded picture in memory: rows of 8-bit samples, RGB or RGBA, tightly packed; and a view of
// a rectangle of one, which crops without copying.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavelo::uploads {

struct pixels {
  int width = 0;
  int height = 0;
  int channels = 3;  // 3: RGB, 4: RGBA (straight, not premultiplied alpha)
  std::vector<std::uint8_t> data;

  static pixels blank(int width, int height, int channels) {
    return {width, height, channels,
            std::vector<std::uint8_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                      static_cast<std::size_t>(channels))};
  }
  std::uint8_t* at(int x, int y) {
    return data.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                             static_cast<std::size_t>(channels);
  }
  const std::uint8_t* at(int x, int y) const { return const_cast<pixels*>(this)->at(x, y); }
  // True when some pixel is not fully opaque.
  bool has_transparency() const;
};

// Borrowed pixels: valid only while the picture it looks at lives and is not resized.
struct pixel_view {
  const std::uint8_t* origin = nullptr;  // the top-left pixel
  int width = 0;
  int height = 0;
  int channels = 3;
  std::size_t stride = 0;  // bytes from one row to the next

  pixel_view() = default;
  pixel_view(const std::uint8_t* top_left, int w, int h, int n, std::size_t row_bytes)
      : origin(top_left), width(w), height(h), channels(n), stride(row_bytes) {}
  // Any whole picture is a view of itself.
  pixel_view(const pixels& p)  // NOLINT(google-explicit-constructor): a picture is usable wherever a view is
      : pixel_view(p.data.data(), p.width, p.height, p.channels,
                   static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.channels)) {}

  const std::uint8_t* at(int x, int y) const {
    return origin + static_cast<std::size_t>(y) * stride +
           static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
  }
  bool has_transparency() const;
  // A picture of its own, for when the view must outlive what it looks at.
  pixels copy() const;
};

}  // namespace tavelo::uploads
