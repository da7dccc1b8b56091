#pragma once
// Semantic versions as releases are named and compared: MAJOR.MINOR.PATCH, an optional
// pre-release after "-" and build data after "+" (ignored for order). Leading "v" characters are
// dropped, as release tags often carry one.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelo::versions {

struct semantic_version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a normal release
  std::string text;                      // as written, without the leading "v"

  // Precedence: numbers, then a pre-release ranks below its normal release, identifiers compared
  // one by one (numeric ones as numbers and below alphanumeric ones, a shorter list lower).
  std::strong_ordering operator<=>(const semantic_version& other) const;
  bool operator==(const semantic_version& other) const { return (*this <=> other) == 0; }
};

std::optional<semantic_version> parse_semantic_version(std::string_view text);

}  // namespace tavelo::versions
