#pragma once
// A history of past text blasts (to all contacts and to some events' guests, with delivered and
// failed counts) and a few contacts who answered STOP.
#include <cstdint>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::demo {

// Runs after the data set (events, attendees and contacts exist).
result<void> seed_blasts(store::database& db, std::int64_t organiser_id, std::int64_t now_ms);

}  // namespace tavelo::demo
