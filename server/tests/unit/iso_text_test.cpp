#include "core/iso_time.hpp"

#include <gtest/gtest.h>

namespace tavelo {
namespace {

TEST(IsoTime, FormatsUtcWithMilliseconds) {
  EXPECT_EQ(iso8601(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(iso8601(1797341743093), "2026-12-15T13:35:43.093Z");
  EXPECT_EQ(iso8601(-1), "1969-12-31T23:59:59.999Z");
}

struct parse_case {
  const char* text;
  std::optional<std::int64_t> expected;
};

TEST(IsoTime, ParsesTheFormsClientsSend) {
  const parse_case cases[] = {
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
      {"15/12/2026", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_iso8601(c.text), c.expected) << c.text;
}

TEST(IsoTime, RoundTrips) {
  for (std::int64_t ms : {0LL, 1797341743093LL, 951782400123LL}) EXPECT_EQ(parse_iso8601(iso8601(ms)), ms);
}

}  // namespace
}  // namespace tavelo
