/*
 * Works out ticket prices and promo discounts while reserving the capacity and code uses behind
 * them. For a tier, the row is locked before sold seats are counted; for a code, a conditional
 * update both checks the limit and takes the use. These reservations hold only inside the caller's
 * transaction, which must also store the order, because the sold count is taken from the orders
 * table.
 */
#include "orders/order_pricing.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tavelo::orders {
namespace {

// The row lock orders concurrent sales of one tier, so the sold count read after it is current.
constexpr std::string_view lock_tier_sql =
    "UPDATE ticket_tiers SET is_active = is_active WHERE id = $1 AND event_id = $2 AND deleted_at IS NULL"
    " RETURNING price_cents, capacity, is_active";
// Seats are taken by paid orders and by pending ones still within their time to pay; an order
// whose time ran out frees its seats at once, before the sweep marks it expired.
constexpr std::string_view sold_sql =
    "SELECT COALESCE(SUM(quantity), 0) FROM orders WHERE tier_id = $1"
    " AND (status = 'paid' OR (status = 'pending' AND expires_at > $2))";
// A rule applies from its start up to but not including its end, and an open side has no limit.
// Where rules overlap, the highest id wins.
constexpr std::string_view current_rule_sql =
    "SELECT price_cents FROM pricing_rules WHERE tier_id = $1 AND (starts_at IS NULL OR starts_at <= $2)"
    " AND (ends_at IS NULL OR ends_at > $2) ORDER BY id DESC LIMIT 1";
constexpr std::string_view find_code_sql =
    "SELECT id, is_active, expires_at FROM promo_codes WHERE event_id = $1 AND lower(code) = lower($2)";
// Bounded by max_uses in the same statement: concurrent redemptions cannot pass the limit.
constexpr std::string_view use_code_sql =
    "UPDATE promo_codes SET used_count = used_count + 1 WHERE id = $1 AND is_active = 1"
    " AND (max_uses IS NULL OR used_count < max_uses) RETURNING discount_type, discount_value";
// The count stops at zero; a further give-back changes no row and is still a success.
constexpr std::string_view give_back_use_sql =
    "UPDATE promo_codes SET used_count = used_count - 1 WHERE id = $1 AND used_count > 0";

constexpr std::int64_t percent = 100;

}  // namespace

// Writes no reservation of its own: the seats count as taken once the caller inserts the order,
// and the row lock must last until that transaction ends.
result<std::int64_t> take_tier_tickets(store::connection& conn, std::int64_t event_id, std::int64_t tier_id,
                                       std::int64_t quantity, std::int64_t now_ms) {
  auto tier = conn.query(lock_tier_sql, {tier_id, event_id});
  if (!tier) return std::unexpected(tier.error());
  // Also the answer for a deleted tier or one that belongs to another event.
  if (tier->empty()) return fail(status::bad_request, "Field 'tierId' names no ticket tier of this event");
  const auto& row = tier->first();
  if (row.integer(2) == 0) return fail(status::conflict, "This ticket tier is not on sale");
  // A tier without a capacity is unlimited, so its sold count is not read.
  if (auto capacity = row.optional_integer(1)) {
    auto sold = conn.query(sold_sql, {tier_id, now_ms});
    if (!sold) return std::unexpected(sold.error());
    // With a capacity of 100 and 97 sold, 3 are left: a request for 3 passes and one for 4 is
    // refused. The remainder can fall below zero if the capacity is less than what was sold, hence
    // the test for zero or less.
    const std::int64_t left = *capacity - sold->first().integer(0);
    if (quantity > left) {
      return fail(status::conflict, left <= 0 ? std::string("This ticket tier is sold out")
                                              : fmt::format("Only {} tickets of this tier are left", left));
    }
  }
  auto rule = conn.query(current_rule_sql, {tier_id, now_ms});
  if (!rule) return std::unexpected(rule.error());
  return rule->empty() ? row.integer(0) : rule->first().integer(0);
}

// The first read finds the code and gives precise refusals; the update then decides whether a use
// is left, so two buyers after the last use cannot both get it.
result<redeemed_code> redeem_promo_code(store::connection& conn, std::int64_t event_id, std::string_view code,
                                        std::int64_t gross_cents, std::int64_t now_ms) {
  auto found = conn.query(find_code_sql, {event_id, std::string(code)});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return fail(status::bad_request, "Field 'promoCode' names no promo code of this event");
  const auto& row = found->first();
  if (row.integer(1) == 0) return fail(status::conflict, "This promo code is switched off");
  // A code is already expired at the exact instant of its expiry.
  if (auto expires = row.optional_integer(2); expires && *expires <= now_ms) {
    return fail(status::conflict, "This promo code has expired");
  }
  auto used = conn.query(use_code_sql, {row.integer(0)});
  if (!used) return std::unexpected(used.error());
  if (used->empty()) return fail(status::conflict, "This promo code has been used up");
  const auto& terms = used->first();
  const std::int64_t value = terms.integer(1);
  // Adding half of the divisor rounds to the nearest cent: 15 percent of 1999 is (29985 + 50) /
  // 100, which integer division makes 300.
  const std::int64_t off =
      terms.text(0) == "percentage" ? (gross_cents * value + percent / 2) / percent : std::min(value, gross_cents);
  // The cap also covers a percentage above 100, so the price left to pay cannot go below zero.
  return redeemed_code{row.integer(0), std::min(off, gross_cents)};
}

result<void> give_back_promo_use(store::connection& conn, std::int64_t code_id) {
  auto given = conn.query(give_back_use_sql, {code_id});
  if (!given) return std::unexpected(given.error());
  return {};
}

}  // namespace tavelo::orders
