/*
 * Turns a range code into the start times of its buckets and finds the bucket that holds a given
 * time. plan_buckets looks the code up in a fixed table, rounds now down to the start of its hour,
 * day, week or month, and steps back from there. bucket_of searches those starts and relies on
 * their ascending order.
 */
#include "analytics/time_range.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "calendar/civil_time.hpp"

namespace tavelo::analytics {
namespace {

enum class step { hour, day, week, month };

struct range_rule {
  std::string_view code;
  step unit;
  std::int64_t buckets;
};
constexpr range_rule rules[] = {
    {"1D", step::hour, 24}, {"1W", step::day, 7},   {"1M", step::day, 30},
    {"3M", step::week, 13}, {"6M", step::week, 26}, {"1Y", step::month, 12},
};

}  // namespace

std::ptrdiff_t bucket_plan::bucket_of(std::int64_t ms) const {
  if (starts.empty() || ms < starts.front() || ms >= end) return -1;
  // The first start after ms is one past its bucket: with starts 0, 10, 20 and ms 10 it is index
  // 2, giving bucket 1.
  auto after = std::upper_bound(starts.begin(), starts.end(), ms);
  return (after - starts.begin()) - 1;
}

result<bucket_plan> plan_buckets(std::string_view range, std::int64_t now_ms) {
  const auto* rule = std::ranges::find(rules, range, &range_rule::code);
  if (rule == std::end(rules)) {
    return fail(status::bad_request, fmt::format("Unknown range '{}': use one of 1D, 1W, 1M, 3M, 6M, 1Y", range));
  }
  using namespace calendar;
  bucket_plan plan;
  plan.end = now_ms + 1;  // the current millisecond belongs to the range
  plan.unit = rule->unit == step::hour ? grain::hour : grain::day;
  plan.starts.resize(static_cast<std::size_t>(rule->buckets));
  std::int64_t last = 0;
  switch (rule->unit) {
    case step::hour:
      last = hour_start(now_ms);
      break;
    case step::day:
      last = day_start(now_ms);
      break;
    case step::week:
      last = week_start(now_ms);
      break;
    case step::month:
      last = month_start(now_ms);
      break;
  }
  for (std::int64_t i = 0; i < rule->buckets; ++i) {
    // Counts down to 0, so the starts come out ascending: for 7 days, i = 0 is 6 back and i = 6 is
    // the current day.
    std::int64_t back = rule->buckets - 1 - i;
    std::int64_t start = 0;
    switch (rule->unit) {
      case step::hour:
        start = last - back * hour_ms;
        break;
      case step::day:
        start = last - back * day_ms;
        break;
      case step::week:
        start = last - back * 7 * day_ms;
        break;
      case step::month:
        // Months differ in length, so no fixed number of milliseconds can be subtracted.
        start = add_months(last, -back);
        break;
    }
    plan.starts[static_cast<std::size_t>(i)] = start;
  }
  return plan;
}

}  // namespace tavelo::analytics
