/*
 * Turns version text into numbers and identifiers, and ranks two such versions. Parsing works from
 * the right, cutting off build data and then the pre-release until three numbers remain, and gives
 * nullopt at the first piece that breaks the rules. The ordering relies on what parsing refuses:
 * numeric identifiers without leading zeros can be compared by length and then as text.
 */
#include "versions/semantic_version.hpp"

#include <algorithm>
#include <charconv>

namespace tavelo::versions {
namespace {

// Longer than any version a release process writes; keeps a hostile path segment cheap.
constexpr std::size_t max_version_length = 128;

bool all_digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A part above 2^64 - 1 is refused as well, since from_chars reports it as out of range.
std::optional<std::uint64_t> number(std::string_view s) {
  // No leading zeros in numeric parts.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return n;
}

// Keeps empty parts so that callers can refuse them: "1..2" gives "1", "" and "2", and empty text
// gives one empty part. The parts are views into s.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  while (true) {
    auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool a_num = all_digits(a);
  bool b_num = all_digits(b);
  if (a_num && b_num) {
    // The longer number is the larger one, so 9 ranks below 10. Nothing is converted, so
    // identifiers too long for 64 bits can be compared too.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering semantic_version::operator<=>(const semantic_version& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  if (pre_release.empty() != other.pre_release.empty()) {
    return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  for (std::size_t i = 0; i < std::min(pre_release.size(), other.pre_release.size()); ++i) {
    if (auto c = compare_identifier(pre_release[i], other.pre_release[i]); c != 0) return c;
  }
  return pre_release.size() <=> other.pre_release.size();
}

std::optional<semantic_version> parse_semantic_version(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  if (text.empty() || text.size() > max_version_length) return std::nullopt;
  semantic_version out;
  out.text = std::string(text);
  // Build data goes first because it may hold hyphens: the dash in 1.0.0+a-b must not start a
  // pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.')) {
      if (!identifier_chars(part)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  // Only the first dash separates; later ones belong to the identifiers, so 1.0.0-rc-1.2 gives
  // "rc-1" and "2".
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto part : split(text.substr(dash + 1), '.')) {
      if (!identifier_chars(part) || (all_digits(part) && part.size() > 1 && part[0] == '0')) return std::nullopt;
      out.pre_release.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = number(core[0]);
  auto minor = number(core[1]);
  auto patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  out.major = *major;
  out.minor = *minor;
  out.patch = *patch;
  return out;
}

}  // namespace tavelo::versions
