#pragma once
// Geofences (some switched off) around several of the organiser's events, each with a few alerts
// from the event's own guests, as their apps would have reported crossing the zone's edge.
#include <cstdint>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::demo {

// Runs after the data set (events and their attendees exist).
result<void> seed_geofences(store::database& db, std::int64_t organiser_id, std::int64_t now_ms);

}  // namespace tavelo::demo
