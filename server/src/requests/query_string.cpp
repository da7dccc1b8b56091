/*
 * Turns untrusted request text into typed values and search patterns. Query parameters are found
 * and decoded on each call, with nothing cached, and integers are then parsed from the decoded
 * text. Path ids and the two LIKE pattern builders work directly on the text they are given.
 */
#include "requests/query_string.hpp"

#include <cctype>
#include <charconv>

#include <fmt/format.h>

namespace tavelo::requests {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" without two hex digits after it stays as it is, so "100%" survives unchanged. Each escape
// is decoded once: "%2B" gives a literal "+", not a blank.
std::string form_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '+') {
      out.push_back(' ');
    } else if (in[i] == '%' && i + 2 < in.size() && hex_value(in[i + 1]) >= 0 && hex_value(in[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2])));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

}  // namespace

// Pairs are split before decoding, so an escaped "&" or "=" stays inside its name or value. For
// "a=1&a=2" the first value wins, and a bare "a" yields empty text rather than nothing.
std::optional<std::string> query_param(const http::request& req, std::string_view name) {
  std::string_view target = req.target;
  auto q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    auto eq = pair.find('=');
    if (form_decode(pair.substr(0, eq)) != name) continue;
    return eq == std::string_view::npos ? std::string{} : form_decode(pair.substr(eq + 1));
  }
  return std::nullopt;
}

result<std::int64_t> query_integer(const http::request& req, std::string_view name, std::int64_t fallback,
                                   std::int64_t min, std::int64_t max) {
  auto text = query_param(req, name);
  if (!text || text->empty()) return fallback;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  // from_chars stops at the first character it cannot use, so the end check is what rejects "12x";
  // overflow shows up in ec.
  if (ec != std::errc{} || end != text->data() + text->size() || value < min || value > max) {
    return fail(status::bad_request,
                fmt::format("Parameter '{}' must be a whole number from {} to {}", name, min, max));
  }
  return value;
}

result<std::int64_t> path_id(std::string_view segment, std::string_view what) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(segment.data(), segment.data() + segment.size(), value);
  if (ec != std::errc{} || end != segment.data() + segment.size() || value <= 0) {
    return fail(status::not_found, fmt::format("{} not found", what));
  }
  return value;
}

// Searching for "50%" gives "%50\%%": the outer signs are wildcards, the escaped one is literal.
std::string like_pattern(std::string_view search) {
  std::string out = "%";
  for (char c : search) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  out.push_back('%');
  return out;
}

// One "_" replaces each special character, so positions still line up: "50%" becomes "%50_%".
std::string index_pattern(std::string_view search) {
  std::string out = "%";
  for (char c : search) {
    out.push_back(c == '%' || c == '_' || c == '\\' ? '_'
                                                    : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  out.push_back('%');
  return out;
}

}  // namespace tavelo::requests
