/*
 * Gives the organiser's leading events ticket tiers, time-limited prices and promo codes, and
 * files the events' existing orders under those tiers. The work runs in one transaction on one
 * connection, committed at the end. Within an event each tier is inserted first, because its
 * returned id is needed by its pricing rules and by the update that claims its share of orders;
 * codes come after the tiers and hang on the event alone. The event's position in the list decides
 * how many plans it gets.
 */
#include "demo/pricing_seed.hpp"

#include <array>
#include <optional>
#include <string_view>

#include "calendar/civil_time.hpp"

namespace tavelo::demo {
namespace {

using calendar::day_ms;

// The organiser's next events, then the latest past ones: the first cards of each list.
constexpr std::int64_t priced_events = 6;

struct tier_plan {
  std::string_view name;
  std::int64_t price_cents;
  std::optional<std::int64_t> capacity;
  bool active;
  int rules;  // how many of the rule plans below it carries
};
// The last number takes rules from the front of the rule list: General Admission gets both, VIP
// just the early one.
constexpr std::array<tier_plan, 4> tiers = {{
    {"General Admission", 2500, std::nullopt, true, 2},
    {"VIP", 7500, 50, true, 1},
    {"Early Bird", 1800, 100, false, 0},
    {"Group of Four", 8000, 25, true, 0},
}};

// Both bounds count back from the start, so starts_days_before must be the larger: 60 and 30 make
// a window that opens 60 days before the event and closes 30 days before it, while an end of 0
// closes it at the start.
struct rule_plan {
  std::string_view name;
  std::int64_t price_cents;
  std::int64_t starts_days_before;  // before the event's start
  std::int64_t ends_days_before;
};
constexpr std::array<rule_plan, 2> rules = {{
    {"Early pricing", 1500, 60, 30},
    {"Last-minute", 3000, 2, 0},
}};

struct code_plan {
  std::string_view code;
  std::string_view type;
  std::int64_t value;
  std::optional<std::int64_t> max_uses;
  std::int64_t used;
  bool active;
  bool is_public;
  // Negative values expire before the event, 0 at its start, and no value means no expiry date: -1
  // gives one day earlier.
  std::optional<std::int64_t> expires_days_after_start;
};
constexpr std::array<code_plan, 5> codes = {{
    {"WELCOME10", "percentage", 10, std::nullopt, 37, true, true, std::nullopt},
    {"VIP25", "percentage", 25, 50, 12, true, false, 0},
    {"FIVEOFF", "fixed", 500, 100, 100, false, true, std::nullopt},
    {"FRIENDS", "fixed", 1000, 20, 3, true, false, -1},
    {"SUMMER15", "percentage", 15, 200, 88, false, false, -30},
}};

// Upcoming and running events sort by nearest start, past ones by latest start through the negated
// value.
constexpr std::string_view events_sql =
    "SELECT id, start_at FROM events WHERE owner_id = $1"
    " ORDER BY CASE WHEN COALESCE(end_at, start_at) >= $2 THEN 0 ELSE 1 END,"
    " CASE WHEN COALESCE(end_at, start_at) >= $2 THEN start_at ELSE -start_at END LIMIT $3";
constexpr std::string_view insert_tier_sql =
    "INSERT INTO ticket_tiers (event_id, name, price_cents, capacity, is_active, created_at)"
    " VALUES ($1, $2, $3, $4, $5, $6) RETURNING id";
constexpr std::string_view insert_rule_sql =
    "INSERT INTO pricing_rules (tier_id, name, price_cents, starts_at, ends_at, created_at)"
    " VALUES ($1, $2, $3, $4, $5, $6)";
// Orders of the event spread over its tiers by id, so every tier gets a share.
constexpr std::string_view assign_orders_sql =
    "UPDATE orders SET tier_id = $2 WHERE event_id = $1 AND tier_id IS NULL AND id % $3 = $4";
constexpr std::string_view insert_code_sql =
    "INSERT INTO promo_codes (event_id, code, discount_type, discount_value, max_uses, used_count, is_active,"
    " is_public, expires_at, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)";

}  // namespace

result<void> seed_pricing(store::database& db, std::int64_t organiser_id, std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  auto events = (*conn)->query(events_sql, {organiser_id, now_ms, priced_events});
  if (!events) return std::unexpected(events.error());
  std::int64_t index = 0;
  for (const auto& e : events->rows) {
    const std::int64_t event_id = e.integer(0);
    const std::int64_t start = e.integer(1);
    // Events differ a little: later ones carry fewer tiers and codes.
    const auto tier_count = static_cast<std::int64_t>(tiers.size()) - index % 2;
    // tier_count alternates between 4 and 3 from event to event, and Group of Four, being last, is
    // the one left out.
    for (std::int64_t t = 0; t < tier_count; ++t) {
      const auto& plan = tiers.at(static_cast<std::size_t>(t));
      auto tier =
          (*conn)->query(insert_tier_sql, {event_id, std::string(plan.name), plan.price_cents,
                                           store::nullable(plan.capacity), std::int64_t{plan.active ? 1 : 0}, now_ms});
      if (!tier) return std::unexpected(tier.error());
      const std::int64_t tier_id = tier->first().integer(0);
      for (int r = 0; r < plan.rules; ++r) {
        const auto& rule = rules.at(static_cast<std::size_t>(r));
        auto added = (*conn)->query(insert_rule_sql, {tier_id, std::string(rule.name), rule.price_cents,
                                                      start - rule.starts_days_before * day_ms,
                                                      start - rule.ends_days_before * day_ms, now_ms});
        if (!added) return std::unexpected(added.error());
      }
      // t runs through each remainder of the order id divided by tier_count, so with 3 tiers order
      // 10 goes to index 1, VIP. The divisor must match the loop's bound, or some orders would fit
      // no tier. Orders that already have a tier are left alone.
      auto assigned = (*conn)->query(assign_orders_sql, {event_id, tier_id, tier_count, t});
      if (!assigned) return std::unexpected(assigned.error());
    }
    // Cycles through 5, 4 and 3 codes; those at the end of the list drop out first.
    const auto code_count = static_cast<std::int64_t>(codes.size()) - index % 3;
    for (std::int64_t c = 0; c < code_count; ++c) {
      const auto& plan = codes.at(static_cast<std::size_t>(c));
      std::optional<std::int64_t> expires;
      if (plan.expires_days_after_start) expires = start + *plan.expires_days_after_start * day_ms;
      auto added =
          (*conn)->query(insert_code_sql, {event_id, std::string(plan.code), std::string(plan.type), plan.value,
                                           store::nullable(plan.max_uses), plan.used, std::int64_t{plan.active ? 1 : 0},
                                           std::int64_t{plan.is_public ? 1 : 0}, store::nullable(expires), now_ms});
      if (!added) return std::unexpected(added.error());
    }
    ++index;
  }
  return tx->commit();
}

}  // namespace tavelo::demo
