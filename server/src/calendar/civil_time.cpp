/*
 * Converts between UTC milliseconds since 1970 and calendar dates, finds the start of an hour,
 * day, week or month, and writes and reads ISO 8601 text. Everything goes through a day number: a
 * time is floored to its day, and the two civil conversions map days to dates and back. Flooring
 * instead of truncating is what keeps times before 1970 correct throughout.
 */
#include "calendar/civil_time.hpp"

#include <fmt/format.h>

namespace tavelo::calendar {
namespace {

// Days from 1970-01-01 to 0000-03-01 shifted by 400-year eras (Howard Hinnant's algorithm).
constexpr std::int64_t days_per_era = 146097;
constexpr std::int64_t epoch_shift = 719468;
// Monday 1970-01-05 is day 4; weekday of day d is (d + 3) mod 7 with Monday as 0.
constexpr std::int64_t monday_offset = 3;

// Reads exactly count digits and refuses when the text is too short, so callers can probe a
// position without checking the length first.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// The month must be 1 to 12, as it indexes the table; parse_iso checks that before calling.
unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : lengths[month - 1];
}

}  // namespace

std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  std::int64_t q = value / divisor;
  // C++ division truncates toward zero, so -1 ms divided by a day gives 0; the correction makes it
  // -1, the day before the epoch.
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? q - 1 : q;
}

std::int64_t days_from_civil(civil_date date) {
  // Years are counted from March, which puts the leap day last, so January and February belong to
  // the year before. For 1970-01-01 that gives year 1969, era 4, year of era 369 and day of year
  // 306; the sum is 719468, and the shift brings it to 0.
  std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  std::int64_t era = floor_div(y, 400);
  std::int64_t yoe = y - era * 400;
  std::int64_t mp = (date.month + 9) % 12;
  // The fraction yields the days before each month counted from March: 0, 31, 61 and so on.
  std::int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * days_per_era + doe - epoch_shift;
}

civil_date civil_from_days(std::int64_t days) {
  days += epoch_shift;
  std::int64_t era = floor_div(days, days_per_era);
  std::int64_t doe = days - era * days_per_era;
  // Taking out the leap days passed so far makes each year 365 days long, so the division gives
  // the year of the era, 0 to 399.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t hour_start(std::int64_t ms) { return floor_div(ms, hour_ms) * hour_ms; }
std::int64_t day_start(std::int64_t ms) { return floor_div(ms, day_ms) * day_ms; }

std::int64_t week_start(std::int64_t ms) {
  std::int64_t day = floor_div(ms, day_ms);
  std::int64_t weekday = (day + monday_offset) % 7;
  // The remainder is negative for early days: day -4, a Sunday, gives -1, which becomes 6, so its
  // week starts on day -10.
  if (weekday < 0) weekday += 7;
  return (day - weekday) * day_ms;
}

std::int64_t month_start(std::int64_t ms) {
  civil_date d = civil_from_days(floor_div(ms, day_ms));
  return days_from_civil({d.year, d.month, 1}) * day_ms;
}

std::int64_t add_months(std::int64_t month_start_ms, std::int64_t months) {
  civil_date d = civil_from_days(floor_div(month_start_ms, day_ms));
  // Months are counted in one running index so that years carry by themselves: November 2026 plus
  // 3 is 24325, which is February 2027. Negative steps work too, and the result is the first of
  // the month whatever day came in.
  std::int64_t index = d.year * 12 + (d.month - 1) + months;
  return days_from_civil({floor_div(index, 12), static_cast<unsigned>(index - floor_div(index, 12) * 12 + 1), 1}) *
         day_ms;
}

std::string iso_utc(std::int64_t ms) {
  std::int64_t days = floor_div(ms, day_ms);
  // Never negative because the day was floored: -1 ms prints as 1969-12-31T23:59:59.999Z.
  std::int64_t in_day = ms - days * day_ms;
  civil_date d = civil_from_days(days);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", d.year, d.month, d.day, in_day / hour_ms,
                     in_day / 60'000 % 60, in_day / 1000 % 60, in_day % 1000);
}

result<std::int64_t> parse_iso(std::string_view text, std::string_view field) {
  auto bad = [&] {
    return fail(status::bad_request,
                fmt::format("Field '{}' must be an ISO 8601 date-time such as 2026-03-30T19:00:00.000Z", field));
  };
  int year = 0, month = 0, day = 0;
  // The length test has to come before the separators are indexed, as the first four digits prove
  // only four characters.
  if (!digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, month) || text[7] != '-' ||
      !digits(text, 8, 2, day)) {
    return bad();
  }
  if (month < 1 || month > 12 || day < 1 ||
      static_cast<unsigned>(day) > days_in_month(year, static_cast<unsigned>(month))) {
    return bad();
  }
  std::int64_t ms = days_from_civil({year, static_cast<unsigned>(month), static_cast<unsigned>(day)}) * day_ms;
  // A date alone means midnight UTC.
  if (text.size() == 10) return ms;

  int hour = 0, minute = 0, second = 0;
  if ((text[10] != 'T' && text[10] != ' ') || !digits(text, 11, 2, hour) || text.size() < 16 || text[13] != ':' ||
      !digits(text, 14, 2, minute) || hour > 23 || minute > 59) {
    return bad();
  }
  std::size_t at = 16;
  if (at < text.size() && text[at] == ':') {
    if (!digits(text, at + 1, 2, second) || second > 59) return bad();
    at += 3;
  }
  std::int64_t fraction_ms = 0;
  if (at < text.size() && text[at] == '.') {
    std::size_t start = ++at;
    std::int64_t scale = 100;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // The scale falls from 100 to 10, 1 and then 0, so ".5" is 500 ms and digits past the third
      // are accepted but add nothing.
      fraction_ms += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == start) return bad();
  }
  ms += hour * hour_ms + minute * 60'000 + second * 1000 + fraction_ms;
  // Once a time of day is given, a zone is required; without one the moment would be ambiguous.
  if (at == text.size()) return bad();
  if (text[at] == 'Z' && at + 1 == text.size()) return ms;
  int off_h = 0, off_m = 0;
  if ((text[at] == '+' || text[at] == '-') && at + 6 == text.size() && digits(text, at + 1, 2, off_h) &&
      text[at + 3] == ':' && digits(text, at + 4, 2, off_m) && off_h <= 23 && off_m <= 59) {
    std::int64_t offset = off_h * hour_ms + off_m * 60'000;
    // The offset says how far local time is ahead of UTC, so it is taken away: 19:00+02:00 is
    // 17:00 UTC.
    return text[at] == '+' ? ms - offset : ms + offset;
  }
  return bad();
}

}  // namespace tavelo::calendar
