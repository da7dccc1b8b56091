/*
 * Finds the orientation in a JPEG by walking its segments up to the Exif one, then searching the
 * first directory of the TIFF data inside. Bytes come straight from the file, so lengths and
 * offsets are checked before use, and whatever does not fit yields upright.
 */
#include "uploads/exif_orientation.hpp"

#include <cstdint>
#include <optional>

namespace tavelo::uploads {
namespace {

constexpr unsigned char marker_prefix = 0xFF;
constexpr unsigned char app1_marker = 0xE1;
constexpr unsigned char start_of_scan = 0xDA;
constexpr unsigned char end_of_image = 0xD9;
// The length is given because the text contains NULs; without it the view would end after "Exif".
constexpr std::string_view exif_header{"Exif\0\0", 6};
constexpr std::uint16_t orientation_tag = 0x0112;
constexpr std::uint16_t short_type = 3;
constexpr std::size_t ifd_entry_bytes = 12;
constexpr int upright = 1;
constexpr int max_orientation = 8;

class tiff_reader {
 public:
  explicit tiff_reader(std::string_view tiff) : tiff_(tiff) {}

  // Must succeed before any other read, since it sets the byte order they use. The size check also
  // covers the unchecked read of the number 42.
  bool read_byte_order() {
    if (tiff_.size() < 8) return false;
    if (tiff_.starts_with("II"))
      little_ = true;
    else if (tiff_.starts_with("MM"))
      little_ = false;
    else
      return false;
    return u16(2) == 42;
  }
  std::optional<std::uint32_t> u32_at(std::size_t at) const {
    if (at + 4 > tiff_.size()) return std::nullopt;
    return u32(at);
  }
  std::optional<std::uint16_t> u16_at(std::size_t at) const {
    if (at + 2 > tiff_.size()) return std::nullopt;
    return u16(at);
  }

 private:
  std::uint8_t byte(std::size_t at) const { return static_cast<std::uint8_t>(tiff_[at]); }
  std::uint16_t u16(std::size_t at) const {
    // The tag 0x0112 is stored as 12 01 in little-endian files and as 01 12 in big-endian ones.
    return little_ ? static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8)
                   : static_cast<std::uint16_t>(byte(at) << 8 | byte(at + 1));
  }
  std::uint32_t u32(std::size_t at) const {
    std::uint32_t a = u16(at), b = u16(at + 2);
    return little_ ? (b << 16 | a) : (a << 16 | b);
  }

  std::string_view tiff_;
  bool little_ = true;
};

int orientation_in_exif(std::string_view tiff) {
  tiff_reader r(tiff);
  if (!r.read_byte_order()) return upright;
  // Offsets count from the start of the TIFF data, not of the JPEG.
  auto ifd = r.u32_at(4);
  if (!ifd) return upright;
  auto count = r.u16_at(*ifd);
  if (!count) return upright;
  for (std::size_t i = 0; i < *count; ++i) {
    // Entries follow a two-byte count: with the directory at 8, the second entry starts at 8 + 2 +
    // 12 = 22.
    std::size_t at = *ifd + 2 + i * ifd_entry_bytes;
    auto tag = r.u16_at(at);
    auto type = r.u16_at(at + 2);
    // A short sits in the first two bytes of the four-byte value field, whichever the byte order.
    auto value = r.u16_at(at + 8);
    if (!tag || !type || !value) return upright;
    if (*tag != orientation_tag) continue;
    if (*type != short_type || *value < upright || *value > max_orientation) return upright;
    return *value;
  }
  return upright;
}

}  // namespace

int jpeg_orientation(std::string_view jpeg) {
  std::size_t at = 2;  // past the start-of-image marker
  while (at + 4 <= jpeg.size()) {
    if (static_cast<unsigned char>(jpeg[at]) != marker_prefix) return upright;
    auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    if (marker == marker_prefix) {  // fill byte before a marker
      ++at;
      continue;
    }
    // Compressed image data follows the scan header, so there are no more segments to step
    // through.
    if (marker == start_of_scan || marker == end_of_image) return upright;
    // The length counts its own two bytes but not the marker: 8 means a payload of 6 and a step of
    // 10.
    std::size_t length = static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
    if (length < 2 || at + 2 + length > jpeg.size()) return upright;
    std::string_view payload = jpeg.substr(at + 4, length - 2);
    // Other kinds of data use APP1 too; without the Exif header the segment is skipped.
    if (marker == app1_marker && payload.starts_with(exif_header)) {
      return orientation_in_exif(payload.substr(exif_header.size()));
    }
    at += 2 + length;
  }
  return upright;
}

}  // namespace tavelo::uploads
