#include "messaging/message_cursor.hpp"

#include <charconv>

#include <fmt/format.h>

namespace tavelo::messaging {
namespace {

// Versioned, so that the cursor can change shape without misreading old ones.
constexpr std::string_view cursor_prefix = "m1.";
// Two 64-bit numbers in hex and a separator: anything longer is not ours.
constexpr std::size_t max_cursor_chars = 40;

result<message_cursor> invalid() { return fail(status::bad_request, "Parameter 'cursor' is not a valid cursor"); }

bool read_hex(std::string_view text, std::int64_t& out) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return false;
  if (value > static_cast<std::uint64_t>(INT64_MAX)) return false;
  out = static_cast<std::int64_t>(value);
  return true;
}

}  // namespace

std::string encode_cursor(const message_cursor& at) {
  return fmt::format("{}{:x}.{:x}", cursor_prefix, at.created_at, at.id);
}

result<message_cursor> decode_cursor(std::string_view text) {
  if (text.size() > max_cursor_chars || !text.starts_with(cursor_prefix)) return invalid();
  text.remove_prefix(cursor_prefix.size());
  const auto dot = text.find('.');
  if (dot == std::string_view::npos) return invalid();
  message_cursor at;
  if (!read_hex(text.substr(0, dot), at.created_at) || !read_hex(text.substr(dot + 1), at.id)) return invalid();
  if (at.id <= 0) return invalid();
  return at;
}

}  // namespace tavelo::messaging
