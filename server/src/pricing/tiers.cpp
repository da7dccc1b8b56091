/*
 * Keeps an event's ticket tiers and their pricing rules, and builds the combined list that clients
 * read. Creating a tier or a rule validates the body, locks the event, checks a cap and inserts,
 * all of which must happen in one transaction for the cap to hold. Tiers are only marked as
 * deleted, so the statements here that look for usable tiers test deleted_at, while rules are
 * removed outright. Rules carry no event id of their own and are tied to an event through their
 * tier.
 */
#include "pricing/tiers.hpp"

#include <map>

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "pricing/fields.hpp"

namespace tavelo::pricing {
namespace {

// Enough for any real ticket menu; keeps the tab one screen and the list one small read.
constexpr std::int64_t max_tiers_per_event = 50;
constexpr std::int64_t max_rules_per_tier = 20;
constexpr std::size_t max_name_chars = 80;
// Beyond any venue on earth, as for an event's own capacity.
constexpr std::int64_t max_tier_capacity = 10'000'000;
// $100,000 a ticket is past any real price and far from overflowing sums of cents.
constexpr std::int64_t max_price_cents = 10'000'000;

// Assigning the column to itself changes no value but still makes the database take the write lock
// on the row.
constexpr std::string_view lock_event_sql = "UPDATE events SET updated_at = updated_at WHERE id = $1";

// Only paid orders count as sold: paid orders of 2 and 3 tickets beside one of 4 in another status
// give 5. SUM over no rows is null, hence the COALESCE to 0.
constexpr std::string_view list_tiers_sql =
    "SELECT t.id, t.name, t.price_cents, t.capacity, t.is_active,"
    " COALESCE((SELECT SUM(o.quantity) FROM orders o WHERE o.tier_id = t.id AND o.status = 'paid'), 0)"
    " FROM ticket_tiers t WHERE t.event_id = $1 AND t.deleted_at IS NULL ORDER BY t.id LIMIT $2";
// No LIMIT is needed: the caps enforced on creation allow at most 50 tiers of 20 rules, 1,000
// rows. The tier id comes first so that list_tiers can group by it.
constexpr std::string_view list_rules_sql =
    "SELECT r.tier_id, r.id, r.name, r.price_cents, r.starts_at, r.ends_at FROM pricing_rules r"
    " JOIN ticket_tiers t ON t.id = r.tier_id WHERE t.event_id = $1 AND t.deleted_at IS NULL ORDER BY r.id";
// Deleted tiers are left out, so deleting one makes room for another.
constexpr std::string_view count_tiers_sql =
    "SELECT COUNT(*) FROM ticket_tiers WHERE event_id = $1 AND deleted_at IS NULL";
constexpr std::string_view insert_tier_sql =
    "INSERT INTO ticket_tiers (event_id, name, price_cents, capacity, is_active, created_at)"
    " VALUES ($1, $2, $3, $4, $5, $6) RETURNING id";
// The deleted_at test keeps the first deletion time: a second delete matches no row and is
// reported as not found.
constexpr std::string_view soft_delete_tier_sql =
    "UPDATE ticket_tiers SET deleted_at = $3, is_active = 0"
    " WHERE id = $2 AND event_id = $1 AND deleted_at IS NULL";
constexpr std::string_view live_tier_sql =
    "SELECT id FROM ticket_tiers WHERE id = $2 AND event_id = $1 AND deleted_at IS NULL";
constexpr std::string_view count_rules_sql = "SELECT COUNT(*) FROM pricing_rules WHERE tier_id = $1";
constexpr std::string_view insert_rule_sql =
    "INSERT INTO pricing_rules (tier_id, name, price_cents, starts_at, ends_at, created_at)"
    " VALUES ($1, $2, $3, $4, $5, $6) RETURNING id";
// The subquery checks that the tier belongs to the event and is still live, so delete_rule needs
// no separate lookup.
constexpr std::string_view delete_rule_sql =
    "DELETE FROM pricing_rules WHERE id = $3 AND tier_id = $2"
    " AND tier_id IN (SELECT id FROM ticket_tiers WHERE event_id = $1 AND deleted_at IS NULL)";

nlohmann::json optional_instant_json(const store::row& r, std::size_t i) {
  if (r.is_null(i)) return nullptr;
  return calendar::iso_utc(r.integer(i));
}

// Reads start at 1 because column 0 of list_rules_sql is the tier id, used only for grouping.
nlohmann::json rule_json(const store::row& r) {
  return {{"id", r.integer(1)},
          {"name", r.text(2)},
          {"priceCents", r.integer(3)},
          {"startsAt", optional_instant_json(r, 4)},
          {"endsAt", optional_instant_json(r, 5)}};
}

// Gives the same answer for an unknown tier, a deleted one and one of another event.
result<void> require_tier(store::connection& conn, std::int64_t event_id, std::int64_t tier_id) {
  auto found = conn.query(live_tier_sql, {event_id, tier_id});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return fail(status::not_found, "No such ticket tier");
  return {};
}

}  // namespace

// An event id that matches no row is not an error here, so success does not prove that the event
// exists.
result<void> lock_event(store::connection& conn, std::int64_t event_id) {
  auto locked = conn.query(lock_event_sql, {event_id});
  if (!locked) return std::unexpected(locked.error());
  return {};
}

// Two queries serve the whole list, however many tiers there are: the rules are grouped by tier id
// in a map, then attached as the tiers are walked. Both come ordered by id, and appending keeps
// that order within each tier.
result<nlohmann::json> list_tiers(store::connection& conn, std::int64_t event_id) {
  auto tiers = conn.query(list_tiers_sql, {event_id, max_tiers_per_event});
  if (!tiers) return std::unexpected(tiers.error());
  auto rules = conn.query(list_rules_sql, {event_id});
  if (!rules) return std::unexpected(rules.error());
  std::map<std::int64_t, nlohmann::json> rules_by_tier;
  for (const auto& r : rules->rows) {
    auto& list = rules_by_tier[r.integer(0)];
    // operator[] creates a null value for a tier seen for the first time; it becomes an array
    // before the first rule is added.
    if (list.is_null()) list = nlohmann::json::array();
    list.push_back(rule_json(r));
  }
  nlohmann::json out = nlohmann::json::array();
  for (const auto& t : tiers->rows) {
    // A tier without rules has no entry in the map and gets an empty array, so `pricingRules` is
    // an array for every tier.
    auto found = rules_by_tier.find(t.integer(0));
    out.push_back({{"id", t.integer(0)},
                   {"name", t.text(1)},
                   {"priceCents", t.integer(2)},
                   {"capacity", t.is_null(3) ? nlohmann::json(nullptr) : nlohmann::json(t.integer(3))},
                   {"isActive", t.boolean(4)},
                   {"soldCount", t.integer(5)},
                   {"pricingRules", found == rules_by_tier.end() ? nlohmann::json::array() : found->second}});
  }
  return out;
}

result<nlohmann::json> create_tier(store::connection& conn, std::int64_t event_id, const nlohmann::json& body,
                                   std::int64_t now_ms) {
  auto name = required_name(body, "name", max_name_chars);
  if (!name) return std::unexpected(name.error());
  // A missing price is stored as 0, whereas create_rule insists on one.
  auto price = optional_whole(body, "priceCents", 0, max_price_cents);
  if (!price) return std::unexpected(price.error());
  auto capacity = optional_whole(body, "capacity", 0, max_tier_capacity);
  if (!capacity) return std::unexpected(capacity.error());
  auto active = optional_flag(body, "isActive");
  if (!active) return std::unexpected(active.error());
  // 0 means no limit, as a missing capacity does.
  const bool limited = *capacity && **capacity > 0;
  // Kept as a plain number beside the database value because the answer below reports it again. A
  // capacity of 250 is stored and returned as 250; 0 or a missing one becomes null in both places.
  const std::int64_t limit_value = limited ? **capacity : 0;
  const store::value limit = limited ? store::value{limit_value} : store::value{nullptr};

  // Taken after validation, so a bad body never holds the event's row, and before the count, so
  // the number stays true until the insert.
  if (auto locked = lock_event(conn, event_id); !locked) return std::unexpected(locked.error());
  auto count = conn.query(count_tiers_sql, {event_id});
  if (!count) return std::unexpected(count.error());
  if (count->first().integer(0) >= max_tiers_per_event) {
    return fail(status::conflict, fmt::format("An event has at most {} ticket tiers", max_tiers_per_event));
  }
  const bool is_active = active->value_or(true);
  auto inserted = conn.query(insert_tier_sql,
                             {event_id, *name, price->value_or(0), limit, std::int64_t{is_active ? 1 : 0}, now_ms});
  if (!inserted) return std::unexpected(inserted.error());
  // The insert returns only the id, so the rest is rebuilt from the checked input. Keep these
  // fields in step with list_tiers; a new tier has no orders and no rules yet.
  return nlohmann::json{{"id", inserted->first().integer(0)},
                        {"name", *name},
                        {"priceCents", price->value_or(0)},
                        {"capacity", limited ? nlohmann::json(limit_value) : nlohmann::json(nullptr)},
                        {"isActive", is_active},
                        {"soldCount", 0},
                        {"pricingRules", nlohmann::json::array()}};
}

result<void> delete_tier(store::connection& conn, std::int64_t event_id, std::int64_t tier_id, std::int64_t now_ms) {
  // The tier's rules stay in their table, but list_rules_sql joins on live tiers and so stops
  // returning them.
  auto done = conn.query(soft_delete_tier_sql, {event_id, tier_id, now_ms});
  if (!done) return std::unexpected(done.error());
  if (done->affected == 0) return fail(status::not_found, "No such ticket tier");
  return {};
}

result<nlohmann::json> create_rule(store::connection& conn, std::int64_t event_id, std::int64_t tier_id,
                                   const nlohmann::json& body, std::int64_t now_ms) {
  auto name = required_name(body, "name", max_name_chars);
  if (!name) return std::unexpected(name.error());
  // A free rule must say so with an explicit 0. The check also guards the unchecked dereference of
  // the price further down.
  if (!body.contains("priceCents") || body["priceCents"].is_null()) {
    return fail(status::bad_request, "Field 'priceCents' is required");
  }
  auto price = optional_whole(body, "priceCents", 0, max_price_cents);
  if (!price) return std::unexpected(price.error());
  auto starts = optional_instant(body, "startsAt");
  if (!starts) return std::unexpected(starts.error());
  auto ends = optional_instant(body, "endsAt");
  if (!ends) return std::unexpected(ends.error());
  // Compared only when both ends are given; a missing one leaves that side open. Equal instants
  // are refused, since such a period would be empty.
  if (*starts && *ends && **ends <= **starts) {
    return fail(status::bad_request, "Field 'endsAt' must be after 'startsAt'");
  }

  if (auto locked = lock_event(conn, event_id); !locked) return std::unexpected(locked.error());
  // Must precede the count and the insert, which use the tier id alone and would accept a tier of
  // another event.
  if (auto found = require_tier(conn, event_id, tier_id); !found) return std::unexpected(found.error());
  auto count = conn.query(count_rules_sql, {tier_id});
  if (!count) return std::unexpected(count.error());
  if (count->first().integer(0) >= max_rules_per_tier) {
    return fail(status::conflict, fmt::format("A ticket tier has at most {} pricing rules", max_rules_per_tier));
  }
  auto inserted =
      conn.query(insert_rule_sql, {tier_id, *name, **price, store::nullable(*starts), store::nullable(*ends), now_ms});
  if (!inserted) return std::unexpected(inserted.error());
  // Instants are written with iso_utc, as in the list, so a rule reads the same in both answers.
  return nlohmann::json{{"id", inserted->first().integer(0)},
                        {"tierId", tier_id},
                        {"name", *name},
                        {"priceCents", **price},
                        {"startsAt", *starts ? nlohmann::json(calendar::iso_utc(**starts)) : nlohmann::json(nullptr)},
                        {"endsAt", *ends ? nlohmann::json(calendar::iso_utc(**ends)) : nlohmann::json(nullptr)}};
}

result<void> delete_rule(store::connection& conn, std::int64_t event_id, std::int64_t tier_id, std::int64_t rule_id) {
  auto done = conn.query(delete_rule_sql, {event_id, tier_id, rule_id});
  if (!done) return std::unexpected(done.error());
  if (done->affected == 0) return fail(status::not_found, "No such pricing rule");
  return {};
}

}  // namespace tavelo::pricing
