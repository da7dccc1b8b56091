#include "uploads/jpeg_layout.hpp"

#include <algorithm>
#include <cstdint>

namespace tavelo::uploads {
namespace {

constexpr unsigned char marker_prefix = 0xFF;
constexpr unsigned char start_of_scan = 0xDA;
constexpr unsigned char end_of_image = 0xD9;
// Frame headers are C0 to CF, except these three, which share the range.
constexpr unsigned char huffman_tables = 0xC4;
constexpr unsigned char reserved_jpg = 0xC8;
constexpr unsigned char arithmetic_conditioning = 0xCC;
// Restart markers and TEM stand alone, without a length.
constexpr unsigned char first_restart = 0xD0;
constexpr unsigned char last_restart = 0xD7;
constexpr unsigned char temporary = 0x01;
// Within a frame header: precision (1), height (2), width (2), then the component count and three
// bytes per component (id, sampling factors, table).
constexpr std::size_t frame_count_offset = 5;
constexpr std::size_t frame_component_bytes = 3;

bool is_frame_header(unsigned char m) {
  return m >= 0xC0 && m <= 0xCF && m != huffman_tables && m != reserved_jpg && m != arithmetic_conditioning;
}
// SOF2, SOF6, SOF10 and SOF14.
bool is_progressive(unsigned char m) { return (m & 0x03) == 0x02; }

unsigned byte_at(std::string_view s, std::size_t at) { return static_cast<unsigned char>(s[at]); }

}  // namespace

std::optional<jpeg_layout> read_jpeg_layout(std::string_view jpeg) {
  std::optional<jpeg_layout> frame;
  unsigned components = 0;
  std::size_t at = 2;  // past the start-of-image marker
  while (at + 2 <= jpeg.size()) {
    // Stray bytes between segments are skipped, as libjpeg skips them (with a warning).
    if (byte_at(jpeg, at) != marker_prefix) {
      ++at;
      continue;
    }
    const auto marker = static_cast<unsigned char>(byte_at(jpeg, at + 1));
    if (marker == marker_prefix) {  // fill byte before a marker
      ++at;
      continue;
    }
    if (marker == temporary || (marker >= first_restart && marker <= last_restart)) {
      at += 2;
      continue;
    }
    if (marker == end_of_image || at + 4 > jpeg.size()) return std::nullopt;
    const std::size_t length = byte_at(jpeg, at + 2) << 8 | byte_at(jpeg, at + 3);
    if (length < 2 || at + 2 + length > jpeg.size()) return std::nullopt;
    const std::string_view payload = jpeg.substr(at + 4, length - 2);
    if (is_frame_header(marker)) {
      if (payload.size() <= frame_count_offset) return std::nullopt;
      components = byte_at(payload, frame_count_offset);
      if (components == 0 || payload.size() < frame_count_offset + 1 + components * frame_component_bytes) {
        return std::nullopt;
      }
      unsigned max_h = 1, max_v = 1, blocks = 0;
      for (unsigned c = 0; c < components; ++c) {
        const unsigned factors = byte_at(payload, frame_count_offset + 2 + c * frame_component_bytes);
        const unsigned h = std::max(1u, factors >> 4), v = std::max(1u, factors & 0x0F);
        max_h = std::max(max_h, h);
        max_v = std::max(max_v, v);
        blocks += h * v;
      }
      frame = jpeg_layout{is_progressive(marker), static_cast<double>(blocks) / (max_h * max_v)};
    } else if (marker == start_of_scan) {
      if (!frame || payload.empty()) return std::nullopt;
      if (byte_at(payload, 0) < components) frame->held_whole = true;
      return frame;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace tavelo::uploads
