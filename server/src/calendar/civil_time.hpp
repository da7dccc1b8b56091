#pragma once
// UTC calendar arithmetic on millisecond timestamps, and the ISO 8601 texts dates travel as.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tavelo::calendar {

inline constexpr std::int64_t hour_ms = 3'600'000;
inline constexpr std::int64_t day_ms = 24 * hour_ms;

struct civil_date {
  std::int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

std::int64_t days_from_civil(civil_date date);
civil_date civil_from_days(std::int64_t days);

std::int64_t floor_div(std::int64_t value, std::int64_t divisor);

std::int64_t hour_start(std::int64_t ms);
std::int64_t day_start(std::int64_t ms);
// Weeks begin on Monday, as ISO 8601 counts them.
std::int64_t week_start(std::int64_t ms);
std::int64_t month_start(std::int64_t ms);
// The first day of the month `months` away from the month holding ms (negative goes back).
std::int64_t add_months(std::int64_t month_start_ms, std::int64_t months);

// "2026-03-30T19:00:00.000Z".
std::string iso_utc(std::int64_t ms);

// Date-time with seconds and fraction optional and a "Z" or "+hh:mm" offset required, or a
// plain date (midnight UTC). 400 naming the field otherwise.
result<std::int64_t> parse_iso(std::string_view text, std::string_view field);

}  // namespace tavelo::calendar
