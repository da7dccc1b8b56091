// Calendar arithmetic, range buckets, the visitor sketch and the fee rule.
#include <gtest/gtest.h>

#include <cmath>

#include "analytics/time_range.hpp"
#include "analytics/visitor_sketch.hpp"
#include "calendar/civil_time.hpp"
#include "orders/fees.hpp"

namespace tavelo {
namespace {

using calendar::day_ms;
using calendar::hour_ms;

// Gives milliseconds since 1970 in UTC. The result is dereferenced unchecked, so pass only texts
// that parse_iso accepts.
std::int64_t at(const char* iso) { return *calendar::parse_iso(iso, "t"); }

// Accepted texts are compared after formatting back to UTC, so an offset has to be subtracted:
// 21:00 at +02:00 becomes 19:00Z. A date alone means midnight UTC, but a time without a zone is
// refused.
TEST(CivilTime, ParsesAndFormatsIsoTexts) {
  struct kase {
    const char* text;
    const char* utc;  // nullptr: refused
  };
  const kase cases[] = {
      {"2026-03-30T19:00:00.000Z", "2026-03-30T19:00:00.000Z"},
      {"2026-03-30T19:00Z", "2026-03-30T19:00:00.000Z"},
      {"2026-03-30T21:00:00+02:00", "2026-03-30T19:00:00.000Z"},
      {"2026-03-30T00:30:00-01:00", "2026-03-30T01:30:00.000Z"},
      {"2024-02-29", "2024-02-29T00:00:00.000Z"},
      {"1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999Z"},
      {"2026-03-30T19:00:00.5Z", "2026-03-30T19:00:00.500Z"},
      {"2023-02-29", nullptr},
      {"2026-13-01", nullptr},
      {"2026-03-30T24:00Z", nullptr},
      {"2026-03-30T19:00:00", nullptr},
      {"2026-03-30T19:00:00.Z", nullptr},
      {"30/03/2026", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto parsed = calendar::parse_iso(c.text, "startDate");
    if (!c.utc) {
      EXPECT_FALSE(parsed) << c.text;
      if (!parsed) {
        // The field name given to parse_iso must come back in the message, so that the caller can
        // tell which input was refused.
        EXPECT_NE(parsed.error().message.find("startDate"), std::string::npos);
      }
      continue;
    }
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(calendar::iso_utc(*parsed), c.utc) << c.text;
  }
}

TEST(CivilTime, WeekAndMonthStarts) {
  // Weeks start on Monday: 1 March 2026 is a Sunday and goes back six days to 23 February, while
  // the Monday in the next case stays where it is.
  EXPECT_EQ(calendar::iso_utc(calendar::week_start(at("2026-03-01T12:00:00Z"))), "2026-02-23T00:00:00.000Z");
  EXPECT_EQ(calendar::iso_utc(calendar::week_start(at("2026-03-02T00:00:00Z"))), "2026-03-02T00:00:00.000Z");
  EXPECT_EQ(calendar::iso_utc(calendar::month_start(at("2024-02-29T23:59:59Z"))), "2024-02-01T00:00:00.000Z");
  EXPECT_EQ(calendar::iso_utc(calendar::add_months(at("2026-01-01"), -11)), "2025-02-01T00:00:00.000Z");
  EXPECT_EQ(calendar::iso_utc(calendar::add_months(at("2026-12-01"), 1)), "2027-01-01T00:00:00.000Z");
  // One millisecond before 1970 must round down to 23:00. Division that truncates towards zero
  // would give midnight of 1 January instead.
  EXPECT_EQ(calendar::iso_utc(calendar::hour_start(-1)), "1969-12-31T23:00:00.000Z");
}

TEST(TimeRange, BucketsEndNowAndSplitAtCalendarEdges) {
  const std::int64_t now = at("2026-03-01T10:30:00Z");  // a Sunday
  auto year = analytics::plan_buckets("1Y", now);
  ASSERT_TRUE(year);
  ASSERT_EQ(year->starts.size(), 12u);
  EXPECT_EQ(calendar::iso_utc(year->starts.front()), "2025-04-01T00:00:00.000Z");
  EXPECT_EQ(calendar::iso_utc(year->starts.back()), "2026-03-01T00:00:00.000Z");
  // Bucket 0 is April 2025, so February 2026 is bucket 10 and the current month bucket 11. The
  // last millisecond of February checks the edge between them.
  EXPECT_EQ(year->bucket_of(at("2026-02-28T23:59:59.999Z")), 10);
  EXPECT_EQ(year->bucket_of(now), 11);
  EXPECT_EQ(year->bucket_of(now + 1), -1) << "the future lies outside the range";
  EXPECT_EQ(year->bucket_of(at("2025-03-31T23:59:59Z")), -1);

  auto quarter = analytics::plan_buckets("3M", now);
  EXPECT_EQ(calendar::iso_utc(quarter->starts.back()), "2026-02-23T00:00:00.000Z");
  // Twelve weeks between the first and the last start make thirteen weekly buckets, from 1
  // December 2025 to the unfinished week of 23 February.
  EXPECT_EQ(quarter->starts.back() - quarter->starts.front(), 12 * 7 * day_ms);
  auto today = analytics::plan_buckets("1D", now);
  // The current hour starts at 10:00, and 23 hours earlier is 11:00 of the day before, which makes
  // 24 hourly buckets.
  EXPECT_EQ(calendar::iso_utc(today->starts.front()), "2026-02-28T11:00:00.000Z");
  EXPECT_EQ(today->unit, analytics::grain::hour);
  EXPECT_EQ(analytics::plan_buckets("1M", now)->unit, analytics::grain::day);
  EXPECT_FALSE(analytics::plan_buckets("12M", now));
}

TEST(VisitorSketch, EstimatesStayCloseAndSurviveTheirTextForm) {
  for (int distinct : {1, 40, 1'000, 20'000, 300'000}) {
    analytics::visitor_sketch sketch, half_a, half_b;
    for (int i = 0; i < distinct; ++i) {
      std::string id = "visitor-" + std::to_string(i);
      sketch.add(id);
      sketch.add(id);  // repeats change nothing
      (i % 2 ? half_a : half_b).add(id);
    }
    // The error is relative: 1,000 visitors must come out less than 10 off, while 20,000 may be up
    // to 1,300 off.
    const double error = std::abs(static_cast<double>(sketch.estimate()) - distinct) / distinct;
    // Four standard errors of 1.6 %; small counts are near exact.
    EXPECT_LT(error, distinct < 5'000 ? 0.01 : 0.065) << distinct;
    half_a.merge(half_b);
    EXPECT_EQ(half_a.estimate(), sketch.estimate()) << "merging halves equals counting the whole";
    auto round_trip = analytics::visitor_sketch::decode(sketch.encode());
    ASSERT_TRUE(round_trip) << distinct;
    EXPECT_EQ(round_trip->estimate(), sketch.estimate());
    // The first letter of the text names its form: S for sparse, D for dense. The counts tested
    // lie well to either side of the switch, between 1,000 and 20,000.
    EXPECT_EQ(sketch.encode().front(), distinct <= 1'000 ? 'S' : 'D')
        << "sparse while under a third of the registers are set";
  }
  // A valid first letter is not enough: a body that does not fit its form must be refused.
  EXPECT_FALSE(analytics::visitor_sketch::decode("S12"));
  EXPECT_FALSE(analytics::visitor_sketch::decode("D"));
  EXPECT_FALSE(analytics::visitor_sketch::decode("S\x7f\x7f\x7f"));
}

TEST(Fees, FivePercentPlusThirtyCentsATicketNeverAboveTheGross) {
  struct kase {
    std::int64_t gross, tickets, fee;
  };
  // 5 % of 1010 is 50.5, which rounds up to 51 and with 30 gives 81; 5 % of 1009 is 50.45, which
  // rounds down and gives 80. For a gross of 20 the sum would be 31, so the fee stops at 20.
  for (const auto& c :
       {kase{2000, 1, 130}, kase{4000, 2, 260}, kase{1010, 1, 81}, kase{1009, 1, 80}, kase{20, 1, 20}, kase{0, 1, 0}}) {
    EXPECT_EQ(orders::platform_fee_cents(c.gross, c.tickets), c.fee) << c.gross << " x" << c.tickets;
  }
}

}  // namespace
}  // namespace tavelo
