/*
 * Turns order operations into single SQL statements on the caller's connection and the returned
 * rows back into order values. The statements that return an order share one column list, which
 * order_of reads by position. A status change is checked against the transition table first and
 * then again by the statement's WHERE clause, so an empty result means that the row was not in a
 * state to move. Nothing here opens or commits a transaction; that is up to the caller.
 */
#include "orders/order_store.hpp"

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "core/secrets.hpp"

namespace tavelo::orders {
namespace {

// 128 random bits: a reference names one payment at the service and must not be guessable.
constexpr std::size_t reference_bytes = 16;
// With the 32 hex digits of 16 random bytes this makes a reference of 36 characters.
constexpr std::string_view reference_prefix = "pay_";

// The order of these columns is a contract with order_of, which reads them as positions 0 (id) to
// 16 (created_at); change both together. The leading space lets the list follow SELECT or
// RETURNING directly.
#define TAVELO_ORDER_COLUMNS                                                                                      \
  " id, event_id, buyer_id, quantity, tier_id, promo_code_id, discount_cents, gross_cents, fee_cents, net_cents," \
  " status, payment_reference, expires_at, captured_at, event_end_at, failure_message, created_at"

// The status is fixed to 'pending' here, and $13 fills both created_at and updated_at.
constexpr std::string_view insert_sql =
    "INSERT INTO orders (event_id, buyer_id, quantity, tier_id, promo_code_id, discount_cents, gross_cents,"
    " fee_cents, net_cents, status, payment_reference, expires_at, event_end_at, created_at, updated_at)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, 'pending', $10, $11, $12, $13, $13) RETURNING" TAVELO_ORDER_COLUMNS;
// Matching event_id as well makes an order asked for under the wrong event look absent.
constexpr std::string_view find_sql = "SELECT" TAVELO_ORDER_COLUMNS " FROM orders WHERE id = $1 AND event_id = $2";
constexpr std::string_view by_reference_sql = "SELECT" TAVELO_ORDER_COLUMNS " FROM orders WHERE payment_reference = $1";

// One conditional statement per allowed move: the status it leaves is in its WHERE clause, so of
// two racing moves exactly one changes the row.
constexpr std::string_view pay_sql =
    "UPDATE orders SET status = 'paid', captured_at = $2, updated_at = $2"
    " WHERE id = $1 AND status = 'pending' AND expires_at > $2"
    " RETURNING" TAVELO_ORDER_COLUMNS;
constexpr std::string_view fail_sql =
    "UPDATE orders SET status = 'failed', failure_message = $3, updated_at = $2"
    " WHERE id = $1 AND status = 'pending' RETURNING" TAVELO_ORDER_COLUMNS;
// The time test is the exact complement of the one in pay_sql: with expires_at 1000, a payment at
// 999 matches, while at 1000 only expiry does. A NULL expires_at satisfies neither.
constexpr std::string_view expire_sql =
    "UPDATE orders SET status = 'expired', updated_at = $2"
    " WHERE id = $1 AND status = 'pending' AND expires_at <= $2"
    " RETURNING" TAVELO_ORDER_COLUMNS;
constexpr std::string_view refund_sql =
    "UPDATE orders SET status = 'refunded', updated_at = $2"
    " WHERE id = $1 AND status = 'paid' RETURNING" TAVELO_ORDER_COLUMNS;

// The sweep's form of pending -> expired, for many orders in one statement.
#define TAVELO_EXPIRE_SET "UPDATE orders SET status = 'expired', updated_at = $1 WHERE id IN"
#define TAVELO_OVERDUE "status = 'pending' AND expires_at <= $1"
// Takes the orders that ran out longest ago first, at most $2 of them. The overdue test is
// repeated outside the subquery so that an order which stopped being pending after it was selected
// is not overwritten.
constexpr std::string_view expire_batch_sql =
    TAVELO_EXPIRE_SET " (SELECT id FROM orders WHERE " TAVELO_OVERDUE
                      " ORDER BY expires_at LIMIT $2) AND " TAVELO_OVERDUE " RETURNING" TAVELO_ORDER_COLUMNS;
// FOR UPDATE SKIP LOCKED passes over rows locked by another transaction instead of waiting for
// them.
constexpr std::string_view expire_batch_skip_locked_sql = TAVELO_EXPIRE_SET
    " (SELECT id FROM orders WHERE " TAVELO_OVERDUE
    " ORDER BY expires_at LIMIT $2 FOR UPDATE SKIP LOCKED) AND " TAVELO_OVERDUE " RETURNING" TAVELO_ORDER_COLUMNS;
#undef TAVELO_EXPIRE_SET
#undef TAVELO_OVERDUE

// Only ever lengthens the time, and does not revive an order that has run out. With expires_at
// 5000 and now 4000, an until of 9000 is stored, while 4500 changes nothing.
constexpr std::string_view extend_sql =
    "UPDATE orders SET expires_at = $2, updated_at = $3 WHERE id = $1 AND status = 'pending' AND expires_at > $3"
    " AND expires_at < $2";

#undef TAVELO_ORDER_COLUMNS

// Nullable columns go through the optional_ readers. A status text that names no state is read as
// failed, a state that no allowed move leaves.
order order_of(const store::row& r) {
  order o;
  o.id = r.integer(0);
  o.event_id = r.integer(1);
  o.buyer_id = r.integer(2);
  o.quantity = r.integer(3);
  o.tier_id = r.optional_integer(4);
  o.promo_code_id = r.optional_integer(5);
  o.discount_cents = r.integer(6);
  o.gross_cents = r.integer(7);
  o.fee_cents = r.integer(8);
  o.net_cents = r.integer(9);
  // The column's CHECK holds the same names.
  o.status = order_status_named(r.text(10)).value_or(order_status::failed);
  o.payment_reference = r.optional_text(11);
  o.expires_at = r.optional_integer(12);
  o.captured_at = r.optional_integer(13);
  o.event_end_at = r.optional_integer(14);
  o.failure_message = r.optional_text(15);
  o.created_at = r.integer(16);
  return o;
}

// Keeps three outcomes apart: a failed query is an error, no row is an empty optional, and
// otherwise the first row becomes the order.
result<std::optional<order>> first_order(const result<store::query_result>& rows) {
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::nullopt;
  return order_of(rows->first());
}

// A default-constructed json is null, so an absent value still appears under its key in the
// answer.
nlohmann::json or_null(const std::optional<std::int64_t>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); }
nlohmann::json or_null(const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); }
nlohmann::json time_or_null(const std::optional<std::int64_t>& ms) {
  return ms ? nlohmann::json(calendar::iso_utc(*ms)) : nlohmann::json();
}

}  // namespace

// The buyer's id is left out of this JSON, and gross_cents appears twice, as grossCents and
// amountCents.
nlohmann::json to_json(const order& o) {
  // The deadline is shown only while it still matters; a paid or failed order gives null for
  // expiresAt even if the row holds a time.
  const bool pending = o.status == order_status::pending;
  return {{"id", o.id},
          {"eventId", o.event_id},
          {"quantity", o.quantity},
          {"tierId", or_null(o.tier_id)},
          {"promoCodeId", or_null(o.promo_code_id)},
          {"discountCents", o.discount_cents},
          {"grossCents", o.gross_cents},
          {"feeCents", o.fee_cents},
          {"netCents", o.net_cents},
          {"status", name_of(o.status)},
          {"createdAt", calendar::iso_utc(o.created_at)},
          {"amountCents", o.gross_cents},
          {"currency", order_currency},
          {"paymentReference", or_null(o.payment_reference)},
          {"expiresAt", pending ? time_or_null(o.expires_at) : nlohmann::json()},
          {"paidAt", time_or_null(o.captured_at)},
          {"failureMessage", or_null(o.failure_message)}};
}

result<order> insert_order(store::connection& conn, const new_order& o, std::int64_t now_ms) {
  const std::string reference = fmt::format("{}{}", reference_prefix, random_hex(reference_bytes));
  // The net amount is derived here instead of being taken from new_order: a gross of 5000 with a
  // fee of 400 stores 4600.
  auto inserted = first_order(conn.query(
      insert_sql, {o.event_id, o.buyer_id, o.quantity, store::nullable(o.tier_id), store::nullable(o.promo_code_id),
                   o.discount_cents, o.gross_cents, o.fee_cents, o.gross_cents - o.fee_cents, reference, o.expires_at,
                   store::nullable(o.event_end_at), now_ms}));
  if (!inserted) return std::unexpected(inserted.error());
  // One star opens the result and the other the optional; this relies on a successful INSERT
  // returning its row.
  return std::move(**inserted);
}

result<std::optional<order>> find_order(store::connection& conn, std::int64_t event_id, std::int64_t order_id) {
  return first_order(conn.query(find_sql, {order_id, event_id}));
}

result<std::optional<order>> find_by_reference(store::connection& conn, std::string_view reference) {
  return first_order(conn.query(by_reference_sql, {std::string(reference)}));
}

result<std::optional<order>> move_order(store::connection& conn, std::int64_t order_id, transition move,
                                        std::int64_t now_ms, std::optional<std::string> failure_message) {
  // Catches a move such as failed to paid as an internal error, which differs from the empty
  // result of an allowed move that came too late.
  if (!can_move(move.from, move.to)) {
    return std::unexpected(hidden_error(status::internal, fmt::format("order {}: no move from {} to {}", order_id,
                                                                      name_of(move.from), name_of(move.to))));
  }
  // Choosing by target alone works because each target in the table has a single source: paid,
  // failed and expired come from pending, refunded from paid. A second source for one of them
  // would need its own statement, since the source status is fixed in the SQL.
  switch (move.to) {
    case order_status::paid:
      return first_order(conn.query(pay_sql, {order_id, now_ms}));
    case order_status::failed:
      // This is the one move that stores failure_message; the others ignore it.
      return first_order(conn.query(fail_sql, {order_id, now_ms, store::nullable(failure_message)}));
    case order_status::expired:
      return first_order(conn.query(expire_sql, {order_id, now_ms}));
    case order_status::refunded:
      return first_order(conn.query(refund_sql, {order_id, now_ms}));
    // No allowed move leads to pending, so can_move has already turned this case away.
    case order_status::pending:
      break;
  }
  return std::unexpected(hidden_error(status::internal, "order move without a statement"));
}

result<std::vector<order>> expire_overdue(store::connection& conn, bool skip_locked, std::int64_t now_ms,
                                          std::int64_t batch) {
  auto rows = conn.query(skip_locked ? expire_batch_skip_locked_sql : expire_batch_sql, {now_ms, batch});
  if (!rows) return std::unexpected(rows.error());
  std::vector<order> out;
  // With skip_locked, fewer orders than the batch size does not prove that none is overdue, as
  // locked rows were passed over.
  for (const auto& r : rows->rows) out.push_back(order_of(r));
  return out;
}

result<void> extend_payment_time(store::connection& conn, std::int64_t order_id, std::int64_t until,
                                 std::int64_t now_ms) {
  // Changing no row counts as success too, so a caller that needs to know the order's state has to
  // read it again.
  auto extended = conn.query(extend_sql, {order_id, until, now_ms});
  if (!extended) return std::unexpected(extended.error());
  return {};
}

}  // namespace tavelo::orders
