// The ISO 8601 reader of request fields (calendar::parse_iso) and the calendar arithmetic under it.
//
// Properties: the reader accepts only the shape it documents; what it accepts prints back to the
// same instant; and the calendar's day and month arithmetic round-trips for any timestamp within a
// million years.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "fuzz_check.hpp"

namespace {

using tavelo::fuzz::expect;
namespace calendar = tavelo::calendar;

// 2,500 Gregorian cycles of 400 years, each 146,097 days long.
constexpr std::int64_t days_per_million_years = 365'242'500;

bool digits_at(std::string_view t, std::size_t at, std::size_t count) {
  if (at + count > t.size()) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  return true;
}

bool is_date(std::string_view t) {
  return t.size() >= 10 && digits_at(t, 0, 4) && t[4] == '-' && digits_at(t, 5, 2) && t[7] == '-' && digits_at(t, 8, 2);
}

// Checks the shape and not the range: +99:99 passes.
bool is_zone(std::string_view t) {
  return t == "Z" ||
         (t.size() == 6 && (t[0] == '+' || t[0] == '-') && digits_at(t, 1, 2) && t[3] == ':' && digits_at(t, 4, 2));
}

// "YYYY-MM-DD", or "YYYY-MM-DD(T| )HH:MM[:SS][.f+](Z|±HH:MM)".
bool has_documented_shape(std::string_view t) {
  if (!is_date(t)) return false;
  if (t.size() == 10) return true;
  // The order matters: digits_at() proves there are 13 characters and the size test 16, so t[13]
  // is read only when it exists.
  if ((t[10] != 'T' && t[10] != ' ') || !digits_at(t, 11, 2) || t.size() < 16 || t[13] != ':' || !digits_at(t, 14, 2)) {
    return false;
  }
  std::size_t at = 16;
  if (at < t.size() && t[at] == ':') {
    if (!digits_at(t, at + 1, 2)) return false;
    at += 3;
  }
  if (at < t.size() && t[at] == '.') {
    std::size_t start = ++at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
    if (at == start) return false;
  }
  // at is never past the end here, so substr() cannot throw. A time without a zone leaves an empty
  // rest, which is_zone() refuses.
  return is_zone(t.substr(at));
}

// Refusing a text is an allowed outcome; only accepted text is held to the properties.
void reader(std::string_view text) {
  auto read = calendar::parse_iso(text, "startDate");
  if (!read) return;
  const std::string shown(text);
  expect(has_documented_shape(text), "calendar::parse_iso accepts only its documented shape", shown);
  std::string printed = calendar::iso_utc(*read);
  // Offsets can move an instant out of years 0000-9999, which four digits cannot print.
  if (printed.size() == 24 && printed[0] != '-') {
    auto again = calendar::parse_iso(printed, "startDate");
    expect(again && *again == *read, "calendar::parse_iso reads back iso_utc", shown + " -> " + printed);
  }
}

void arithmetic(std::int64_t raw) {
  const std::int64_t days = raw % days_per_million_years;
  // The remainder picks the day and the quotient the time within it. For a negative raw neither is
  // positive: days -1 with quotient -1 gives 1 ms before day -1 starts, which falls in day -2. The
  // checks below therefore bound day against ms and not against days.
  const std::int64_t ms = days * calendar::day_ms + (raw / days_per_million_years) % calendar::day_ms;
  const std::string shown = fmt::format("{} ms", ms);
  expect(calendar::days_from_civil(calendar::civil_from_days(days)) == days, "civil dates round-trip", shown);
  const std::int64_t day = calendar::day_start(ms);
  expect(day <= ms && ms - day < calendar::day_ms, "a day starts within a day before", shown);
  const std::int64_t week = calendar::week_start(ms);
  expect(week <= day && day - week < 7 * calendar::day_ms, "a week starts within a week before", shown);
  const std::int64_t month = calendar::month_start(ms);
  expect(calendar::civil_from_days(calendar::floor_div(month, calendar::day_ms)).day == 1, "a month starts on day 1",
         shown);
  // Between -1,199 and 1,199 months, just under a hundred years either way, taken from higher bits
  // of raw.
  const std::int64_t months = (raw >> 20) % 1200;
  // Starts from the first of a month, a day every month has. From a 31st, the way back could end
  // on another day.
  expect(calendar::add_months(calendar::add_months(month, months), -months) == month, "adding months round-trips",
         shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reader(std::string_view(reinterpret_cast<const char*>(data), size));
  if (size >= sizeof(std::int64_t)) {
    std::int64_t raw = 0;
    // Copied because data need not be aligned for a 64-bit read. The same bytes have already gone
    // through reader() as text.
    std::memcpy(&raw, data, sizeof raw);
    arithmetic(raw);
  }
  return 0;
}
