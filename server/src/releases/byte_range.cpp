/*
 * Turns a Range header into the inclusive first and last byte to send. Headers it cannot use fall
 * back to the whole file; only a well-formed range that covers no byte is unsatisfiable.
 */
#include "releases/byte_range.hpp"

#include <charconv>
#include <optional>

namespace tavelo::releases {
namespace {

constexpr std::string_view bytes_unit = "bytes=";

// The whole text must be digits: "12x", a sign or a number too large for 64 bits gives nothing.
std::optional<std::uint64_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return n;
}

}  // namespace

byte_range choose_range(std::string_view range, std::string_view if_range, std::string_view tag, std::uint64_t size) {
  const byte_range whole{};
  if (!range.starts_with(bytes_unit)) return whole;
  if (!if_range.empty() && if_range != tag) return whole;
  range.remove_prefix(bytes_unit.size());
  auto dash = range.find('-');
  if (dash == std::string_view::npos || range.find(',') != std::string_view::npos) return whole;
  auto from = range.substr(0, dash);
  auto to = range.substr(dash + 1);
  if (from.empty()) {
    // "bytes=-N": the last N bytes.
    auto n = number(to);
    if (!n) return whole;
    if (*n == 0 || size == 0) return {range_kind::unsatisfiable, 0, 0};
    // Of 1000 bytes, "-200" gives 800 to 999. The min makes "-5000" start at 0 instead of wrapping
    // around.
    return {range_kind::part, size - std::min(*n, size), size - 1};
  }
  auto first = number(from);
  if (!first) return whole;
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!to.empty()) {
    auto given = number(to);
    if (!given || *given < *first) return whole;
    // An end past the file is cut: "900-5000" of 1000 bytes gives 900 to 999.
    last = std::min(*given, last);
  }
  // An empty file always stops here, so its placeholder last of 0 is never returned as a part.
  if (*first >= size) return {range_kind::unsatisfiable, 0, 0};
  return {range_kind::part, *first, last};
}

}  // namespace tavelo::releases
