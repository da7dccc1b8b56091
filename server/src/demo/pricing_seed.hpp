#pragma once
// Ticket tiers with pricing rules, and promo codes (active and switched off), on several of the
// organiser's events. The events' existing ticket orders are spread over their tiers, so each
// tier shows real sales and the revenue figures stay as they were.
#include <cstdint>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::demo {

// Runs after the data set (events and their orders exist).
result<void> seed_pricing(store::database& db, std::int64_t organiser_id, std::int64_t now_ms);

}  // namespace tavelo::demo
