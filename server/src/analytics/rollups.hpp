#pragma once
// Keeping the analytics roll-ups as data is written, inside the writer's transaction: activity per
// event and per owner by hour and by day, distinct-visitor sketches, and the visitors' recency.
#include <cstdint>
#include <string_view>

#include "analytics/time_range.hpp"
#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::analytics {

enum class scope : std::int64_t { event = 1, owner = 2 };

struct activity {
  std::int64_t views = 0;
  std::int64_t rsvps = 0;
  std::int64_t check_ins = 0;
  std::int64_t gross_cents = 0;
  std::int64_t fee_cents = 0;
  std::int64_t net_cents = 0;
  std::int64_t transactions = 0;
};

// Hourly sketches serve only the one-day range; older ones are dropped as new hours begin.
inline constexpr std::int64_t hourly_sketch_retention_ms = 2 * 24 * 3'600'000LL;

std::int64_t grain_start(grain g, std::int64_t ms);

result<void> add_activity(store::connection& conn, std::int64_t event_id, std::int64_t owner_id, std::int64_t at_ms,
                          const activity& delta);

// Counts one view's visitor in both scopes; answers whether the visitor is new to the event.
result<bool> record_visitor(store::connection& conn, std::int64_t event_id, std::int64_t owner_id,
                            std::string_view visitor_id, std::int64_t at_ms);

}  // namespace tavelo::analytics
