/*
 * Phrases a wait in whole seconds below one minute and in whole minutes from there on.
 */
#include "core/retry_time.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tavelo {
namespace {

constexpr std::int64_t second_ms = 1000;
constexpr std::int64_t minute_ms = 60 * second_ms;

// 61,000 ms in minutes is (61,000 + 59,999) / 60,000 = 2.
std::int64_t rounded_up(std::int64_t value, std::int64_t unit) { return (value + unit - 1) / unit; }

}  // namespace

std::string try_again_in(std::int64_t wait_ms) {
  // Zero and negative waits become one second, so the text never says 0.
  wait_ms = std::max<std::int64_t>(wait_ms, second_ms);
  if (wait_ms < minute_ms) {
    const auto seconds = rounded_up(wait_ms, second_ms);
    return fmt::format("try again in {} second{}", seconds, seconds == 1 ? "" : "s");
  }
  const auto minutes = rounded_up(wait_ms, minute_ms);
  return fmt::format("try again in {} minute{}", minutes, minutes == 1 ? "" : "s");
}

}  // namespace tavelo
