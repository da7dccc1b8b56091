/*
 * Converts between epoch milliseconds and ISO 8601 text using the chrono calendar types. Parsing
 * walks fixed positions from left to right, checks lengths before indexing, and gives up at the
 * first mismatch.
 */
#include "core/iso_time.hpp"

#include <charconv>
#include <chrono>

#include <fmt/format.h>

namespace tavelo {
namespace {

using namespace std::chrono;

// The number must fill the whole field: "1a" read with count 2 fails, as does a field running past
// the end.
bool read_digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) return false;
  auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + count, out);
  return ec == std::errc{} && end == text.data() + at + count;
}

}  // namespace

std::string iso8601(std::int64_t unix_ms) {
  const sys_time<milliseconds> t{milliseconds{unix_ms}};
  // Rounds towards the past, so times before 1970 keep a non-negative time of day: -1 becomes
  // 1969-12-31T23:59:59.999Z.
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{t - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count(), hms.subseconds().count());
}

std::optional<std::int64_t> parse_iso8601(std::string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  if (!read_digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !read_digits(text, 5, 2, mo) ||
      text[7] != '-' || !read_digits(text, 8, 2, d))
    return std::nullopt;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // Rejects dates the calendar lacks, such as 2026-02-30.
  if (!ymd.ok()) return std::nullopt;
  const auto midnight = sys_days{ymd}.time_since_epoch();
  if (text.size() == 10) return duration_cast<milliseconds>(midnight).count();

  std::size_t at = 10;
  // A bare date has already returned, so a character exists at position 10.
  if (text[at] != 'T' && text[at] != ' ') return std::nullopt;
  if (!read_digits(text, 11, 2, h) || text.size() < 16 || text[13] != ':' || !read_digits(text, 14, 2, mi))
    return std::nullopt;
  at = 16;
  if (at < text.size() && text[at] == ':') {
    if (!read_digits(text, 17, 2, s)) return std::nullopt;
    at = 19;
    if (at < text.size() && text[at] == '.') {
      std::size_t digits = 0;
      ++at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Digits past the third are dropped, not rounded: .123456 gives 123.
        if (digits < 3) ms = ms * 10 + (text[at] - '0');
        ++digits;
        ++at;
      }
      if (digits == 0) return std::nullopt;
      // Pads short fractions, so .5 becomes 500 milliseconds.
      for (; digits < 3; ++digits) ms *= 10;
    }
  }
  // Second 60 is let through for leap seconds; 23:59:60 comes out as midnight of the next day.
  if (h > 23 || mi > 59 || s > 60) return std::nullopt;

  int offset_minutes = 0;
  if (at == text.size()) return std::nullopt;  // a time without a zone is ambiguous
  if (text[at] == 'Z' && at + 1 == text.size()) {
  } else if ((text[at] == '+' || text[at] == '-') && text.size() == at + 6 && text[at + 3] == ':') {
    int oh = 0, om = 0;
    if (!read_digits(text, at + 1, 2, oh) || !read_digits(text, at + 4, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    offset_minutes = (text[at] == '+' ? 1 : -1) * (oh * 60 + om);
  } else {
    return std::nullopt;
  }
  const auto local = midnight + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
  // The offset is how far local time is ahead of UTC, so it is subtracted: 13:45+02:00 becomes
  // 11:45 UTC.
  return duration_cast<milliseconds>(local - minutes{offset_minutes}).count();
}

}  // namespace tavelo
