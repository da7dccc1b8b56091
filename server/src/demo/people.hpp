/*
 * Declares read-only access to fixed name and venue lists as spans, which carry their own lengths,
 * so callers need no separate counts.
 */
#pragma once
// Names for generated people, places and events.
#include <cstdint>
#include <span>
#include <string_view>

namespace tavelo::demo {

std::span<const std::string_view> first_names();
std::span<const std::string_view> last_names();
std::span<const std::string_view> event_names();

struct venue_seed {
  std::string_view name;
  std::string_view address;
  std::string_view city;
  std::string_view state;
  std::string_view description;
};
std::span<const venue_seed> venue_seeds();

}  // namespace tavelo::demo
