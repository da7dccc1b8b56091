#pragma once
// The variables a blast's text may hold, replaced per recipient. A variable is exactly one of the
// four names below with its braces, lower case; anything else in braces is sent as typed.
#include <string>
#include <string_view>

namespace tavelo::blasts {

struct recipient_values {
  std::string first_name;
  std::string last_name;
  std::string event_name;
  std::string event_date;  // "Mar 30, 2026"
};

// The text for one recipient. A variable with no value leaves no doubled or dangling space: the
// space before it goes when punctuation, a space or the end follows, else the space after it goes
// when it starts a line ("Hi {first_name}, ..." reads "Hi, ...").
std::string render_message(std::string_view message, const recipient_values& values);

// "Mar 30, 2026" for a time in milliseconds (UTC).
std::string event_date_text(std::int64_t start_ms);

}  // namespace tavelo::blasts
