// Semantic-version precedence as the updater decides "newer": numbers, pre-releases, build data
// and the leading "v".
#include <gtest/gtest.h>

#include "versions/semantic_version.hpp"

namespace tavelo::versions {
namespace {

// Neighbours are compared, so one wrong rank points to one pair. "1.0.0-beta.2" before
// "1.0.0-beta.11" and "1.2.0" before "1.10.0" need numeric comparison, since text order would
// reverse them. "2.0.0-0" ranks above "1.10.0" but below "2.0.0".
TEST(UpdateVersion, OrdersBySemanticVersionPrecedence) {
  // Each version ranks strictly below the next (SemVer 2.0.0, section 11's example and more).
  const char* ascending[] = {"0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                             "1.0.0",      "1.0.1",        "1.2.0",         "1.10.0",
                             "2.0.0-0",    "2.0.0",        "10.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SCOPED_TRACE(std::string(ascending[i]) + " < " + ascending[i + 1]);
    auto lower = parse_semantic_version(ascending[i]);
    auto higher = parse_semantic_version(ascending[i + 1]);
    ASSERT_TRUE(lower && higher);
    EXPECT_LT(*lower, *higher);
    // The reverse is checked too, so a comparison that answers true both ways would fail.
    EXPECT_GT(*higher, *lower);
  }
}

TEST(UpdateVersion, IgnoresLeadingVAndBuildData) {
  const std::pair<const char*, const char*> equal[] = {
      {"v1.0.1", "1.0.1"}, {"vv1.0.1", "1.0.1"}, {"1.0.1+build.5", "1.0.1"}, {"1.0.0-rc.1+x", "1.0.0-rc.1"}};
  for (const auto& [a, b] : equal) {
    SCOPED_TRACE(a);
    EXPECT_EQ(*parse_semantic_version(a), *parse_semantic_version(b));
  }
  // The kept text has lost the prefix as well, not just the parsed numbers.
  EXPECT_EQ(parse_semantic_version("v2.3.4")->text, "2.3.4");
}

// Every part must be present and well formed: "01.0.0" and "1.0.0-01" have a leading zero in a
// number, "1.0.0-a..b" has an empty identifier, and the twenty-digit number is too large for 64
// bits.
TEST(UpdateVersion, RefusesWhatIsNotASemanticVersion) {
  for (const char* text : {"", "v", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b", "1.0.0+",
                           "a.b.c", "1.0.0 ", "-1.0.0", "1.0.0-a_b", "99999999999999999999.0.0"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_semantic_version(text));
  }
}

}  // namespace
}  // namespace tavelo::versions
