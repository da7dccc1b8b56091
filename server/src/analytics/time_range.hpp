#pragma once
// The range codes of the insight views and the buckets each one is cut into. Every range ends now
// (UTC); its last bucket is the current, partial hour, day, week or month.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace tavelo::analytics {

// Roll-ups and sketches are kept per hour and per UTC day; a bucket is a whole number of either.
enum class grain : std::int64_t { hour = 1, day = 2 };

struct bucket_plan {
  std::vector<std::int64_t> starts;  // ascending; bucket i ends where bucket i+1 starts
  std::int64_t end = 0;              // now: the last bucket ends here
  grain unit = grain::day;

  std::int64_t range_start() const { return starts.front(); }
  // Index of the bucket holding ms, or -1 when ms lies outside the range.
  std::ptrdiff_t bucket_of(std::int64_t ms) const;
};

// "1D" 24 hours, "1W" 7 days, "1M" 30 days, "3M" 13 weeks, "6M" 26 weeks, "1Y" 12 months;
// any other code is a 400.
result<bucket_plan> plan_buckets(std::string_view range, std::int64_t now_ms);

}  // namespace tavelo::analytics
