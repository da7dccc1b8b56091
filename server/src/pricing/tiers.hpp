#pragma once
// Ticket tiers of an event and the pricing rules each carries. Sales are counted from the orders
// that name a tier, so the figure can never drift from what was sold. Writes run inside the
// caller's write transaction, after the caller's access to the event was checked.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::pricing {

// The event's tiers on sale or not, oldest first, each with `soldCount` and `pricingRules`.
result<nlohmann::json> list_tiers(store::connection& conn, std::int64_t event_id);

// `name` (required), `priceCents`, `capacity` (missing or 0: no limit), `isActive` (default true).
result<nlohmann::json> create_tier(store::connection& conn, std::int64_t event_id, const nlohmann::json& body,
                                   std::int64_t now_ms);

// Takes the tier off sale and out of the list; its orders keep their tier and their revenue.
result<void> delete_tier(store::connection& conn, std::int64_t event_id, std::int64_t tier_id, std::int64_t now_ms);

// `name` and `priceCents` (required), `startsAt` and `endsAt` (optional, the end after the start).
result<nlohmann::json> create_rule(store::connection& conn, std::int64_t event_id, std::int64_t tier_id,
                                   const nlohmann::json& body, std::int64_t now_ms);

result<void> delete_rule(store::connection& conn, std::int64_t event_id, std::int64_t tier_id, std::int64_t rule_id);

// Holds the event's row until the transaction ends, so that count-then-insert checks on its
// children cannot interleave (a row lock on PostgreSQL; SQLite has one writer anyway).
result<void> lock_event(store::connection& conn, std::int64_t event_id);

}  // namespace tavelo::pricing
