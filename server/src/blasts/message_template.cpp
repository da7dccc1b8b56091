/*
 * Fills a blast's text for one recipient in a single pass from left to right, and turns a
 * timestamp into the short date text. Values are appended to the output and not scanned again, so
 * a name that itself holds braces is sent as it stands. When a value is empty, the pass compares
 * the last character written with the next one to read and drops at most one space.
 */
#include "blasts/message_template.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "calendar/civil_time.hpp"

namespace tavelo::blasts {
namespace {

bool closes_phrase(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == ',' || c == '.' || c == '!' || c == '?' || c == ';' || c == ':' ||
         c == ')';
}

}  // namespace

std::string render_message(std::string_view message, const recipient_values& values) {
  const std::array<std::pair<std::string_view, const std::string*>, 4> variables = {{
      {"{first_name}", &values.first_name},
      {"{last_name}", &values.last_name},
      {"{event_name}", &values.event_name},
      {"{event_date}", &values.event_date},
  }};
  std::string out;
  out.reserve(message.size());
  std::size_t i = 0;
  while (i < message.size()) {
    const std::string* value = nullptr;
    std::size_t length = 0;
    if (message[i] == '{') {
      for (const auto& [name, v] : variables) {
        if (message.substr(i, name.size()) == name) {
          value = v;
          length = name.size();
          break;
        }
      }
    }
    if (!value) {
      out.push_back(message[i++]);
      continue;
    }
    i += length;
    if (!value->empty()) {
      out += *value;
      continue;
    }
    const bool at_end = i == message.size();
    const char next = at_end ? '\0' : message[i];
    // With both names empty, "Thanks {first_name} {last_name}!" loses one space at each variable
    // and ends as "Thanks!".
    if (!out.empty() && out.back() == ' ' && (at_end || closes_phrase(next))) {
      out.pop_back();
    } else if ((out.empty() || out.back() == '\n') && next == ' ') {
      ++i;
    }
  }
  return out;
}

std::string event_date_text(std::int64_t start_ms) {
  static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Flooring puts a time before 1970 on its own UTC day; the month counts from 1, the table from
  // 0.
  const auto date = calendar::civil_from_days(calendar::floor_div(start_ms, calendar::day_ms));
  return fmt::format("{} {}, {}", months.at(date.month - 1), date.day, date.year);
}

}  // namespace tavelo::blasts
