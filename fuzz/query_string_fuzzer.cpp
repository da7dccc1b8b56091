// Query strings, path ids and search patterns, the pieces every list route decodes.
//
// The input is used twice: raw, as the query string of a request; and split at NUL bytes into
// name/value pairs that are properly form-encoded, where reading each name back must give the
// first value sent under it.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "requests/query_string.hpp"

namespace {

using tavelo::fuzz::expect;
namespace requests = tavelo::requests;

constexpr std::string_view hex_digits = "0123456789ABCDEF";
// The names the routes read, and one that no route reads.
constexpr std::string_view known_names[] = {"range", "page", "limit", "search", "status", "ownerId", "myEvents", ""};

bool is_unreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Writes a space as + and a real + as %2B, so that the two stay apart when read back.
std::string form_encode(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (is_unreserved(c)) {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      // A plain char may be negative and would then index outside hex_digits. As unsigned, byte
      // 0xC3 becomes %C3.
      auto b = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(hex_digits[b >> 4]);
      out.push_back(hex_digits[b & 0xf]);
    }
  }
  return out;
}

tavelo::http::request with_target(std::string target) {
  tavelo::http::request req;
  req.method = "GET";
  req.target = std::move(target);
  return req;
}

void raw_query(std::string_view input) {
  auto req = with_target("/api/list?" + std::string(input));
  // The values are dropped: raw input has no known right answer, so this only exercises the
  // decoding.
  for (auto name : known_names) (void)requests::query_param(req, name);
  constexpr std::int64_t min = 1;
  constexpr std::int64_t max = 100'000;
  for (auto name : {"page", "limit"}) {
    auto value = requests::query_integer(req, name, 7, min, max);
    if (value) expect(*value == 7 || (*value >= min && *value <= max), "a query integer is the fallback or in range");
  }
}

// Takes the pieces in pairs: a, b, a, c become the query a=b&a=c, and reading a must then give b.
void round_trip(std::string_view input) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    auto end = input.find('\0', start);
    // For the last piece end is npos, and substr() cuts the oversized count down to what is left.
    pieces.push_back(input.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::string query;
  std::map<std::string_view, std::string_view> first_value;
  // A last piece without a partner is dropped.
  for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
    if (!query.empty()) query += '&';
    query += form_encode(pieces[i]) + "=" + form_encode(pieces[i + 1]);
    // try_emplace() leaves an existing entry alone, which keeps the first value of a repeated
    // name. The views point into input, which outlives the map.
    first_value.try_emplace(pieces[i], pieces[i + 1]);
  }
  auto req = with_target("/api/list?" + query);
  for (const auto& [name, value] : first_value) {
    auto read = requests::query_param(req, name);
    expect(read.has_value() && *read == value, "a form-encoded parameter reads back as sent", query);
  }
  for (auto name : known_names) {
    if (!first_value.contains(name)) expect(!requests::query_param(req, name), "an absent name reads as absent", query);
  }
}

void path_segment(std::string_view input) {
  auto id = requests::path_id(input, "Event");
  if (!id) return;
  // Together with the digit check this means that both 0 and +5 must be refused.
  expect(*id > 0, "a path id is positive");
  for (char c : input) expect(c >= '0' && c <= '9', "a path id is written in digits only", std::string(input));
}

// Undoing the escapes must give back "%", the lower-case search text, "%", with no wildcard left.
void search_pattern(std::string_view input) {
  std::string pattern = requests::like_pattern(input);
  expect(pattern.size() >= 2 && pattern.front() == '%' && pattern.back() == '%', "a search pattern is wrapped in %");
  std::string literal;
  // Skips the wrapping % at both ends. For the search text A_b, the pattern %a\_b% is undone to
  // a_b.
  for (std::size_t i = 1; i + 1 < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      ++i;
      // In %\% the backslash would take the last character and leave the pattern without its
      // closing wildcard.
      expect(i + 1 < pattern.size(), "an escape never swallows the closing %", pattern);
      literal.push_back(pattern[i]);
      continue;
    }
    expect(pattern[i] != '%' && pattern[i] != '_', "no wildcard of the search text stays unescaped", pattern);
    literal.push_back(pattern[i]);
  }
  std::string lowered(input);
  // tolower() is undefined for most negative values, hence the unsigned char.
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  expect(literal == lowered, "a search pattern matches exactly the lower-case search text", pattern);
}

}  // namespace

// The four checks read the same input independently, so their order is free. A broken property
// aborts inside expect(), so returning means that all of them held.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  raw_query(input);
  round_trip(input);
  path_segment(input);
  search_pattern(input);
  return 0;
}
