#pragma once
// One byte range of a "Range: bytes=..." header, as a resumed download asks for it.
#include <cstdint>
#include <string_view>

namespace tavelo::releases {

enum class range_kind { whole, part, unsatisfiable };

struct byte_range {
  range_kind kind = range_kind::whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

// The part of a file of `size` bytes to send. Several ranges, a malformed header, or an If-Range
// that does not name the current tag answer the whole file, which every client can use.
byte_range choose_range(std::string_view range, std::string_view if_range, std::string_view tag, std::uint64_t size);

}  // namespace tavelo::releases
