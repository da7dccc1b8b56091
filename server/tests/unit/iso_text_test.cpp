// The one ISO 8601 grammar of the wire: instants printed in UTC with milliseconds, read with an
// offset or as a bare date.
#include <gtest/gtest.h>

#include <optional>

#include "calendar/civil_time.hpp"

namespace tavelo::calendar {
namespace {

// Each pair checks one printed field at its limit. The last one, a millisecond before the epoch,
// has to round down to the previous day, because division towards zero would leave 1970-01-01 with
// a negative remainder.
TEST(IsoText, PrintsUtcWithMilliseconds) {
  EXPECT_EQ(iso_utc(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(iso_utc(1797341743093), "2026-12-15T13:35:43.093Z");
  EXPECT_EQ(iso_utc(-1), "1969-12-31T23:59:59.999Z");
}

TEST(IsoText, ReadsTheFormsClientsSendAndNothingElse) {
  struct kase {
    const char* text;
    std::optional<std::int64_t> expected;
  };
  // An offset is taken off the written time: 14:35:43.093 less one hour and 08:35:43.093 plus five
  // hours both give 13:35:43.093Z. A bare date means midnight UTC, but a time with neither Z nor
  // offset is refused.
  const kase cases[] = {
      {"2026-12-15T13:35:43.093Z", 1797341743093},
      {"2026-12-15T13:35:43Z", 1797341743000},
      {"2026-12-15T13:35Z", 1797341700000},
      {"2026-12-15T14:35:43.093+01:00", 1797341743093},
      {"2026-12-15T08:35:43.0930-05:00", 1797341743093},
      {"2026-12-15", 1797292800000},
      {"2026-02-30", std::nullopt},
      {"2026-12-15T13:35:43", std::nullopt},
      {"2026-12-15T25:00Z", std::nullopt},
      {"2026-12-15T13:35:43.Z", std::nullopt},
      {"2026-03-30T-1:-1Z", std::nullopt},
      {"2026-03-30T10:00+-1:-1", std::nullopt},
      {"15/12/2026", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_iso(c.text, "startDate");
    EXPECT_EQ(parsed ? std::optional<std::int64_t>(*parsed) : std::nullopt, c.expected) << c.text;
    if (!parsed) {
      // A refusal has to name the field that the caller passed in.
      EXPECT_NE(parsed.error().message.find("startDate"), std::string::npos) << parsed.error().message;
    }
  }
}

TEST(IsoText, RoundTrips) {
  // 951782400123 falls on 29 February 2000, and -86400001 is 1969-12-30T23:59:59.999Z.
  for (std::int64_t ms : {0LL, 1797341743093LL, 951782400123LL, -86'400'001LL}) {
    EXPECT_EQ(parse_iso(iso_utc(ms), "at"), ms);
  }
}

}  // namespace
}  // namespace tavelo::calendar
