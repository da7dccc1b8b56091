#pragma once
// A decoded picture in memory: rows of 8-bit samples, RGB or RGBA, tightly packed.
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

}  // namespace tavelo::uploads
