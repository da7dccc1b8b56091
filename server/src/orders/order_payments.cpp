/*
 * Carries an order through payment, failure and refund, together with the ledger entries, promo
 * uses and service refunds that go with each move. Every path starts with a conditional status
 * move, and only the call whose move succeeded does the one-time work behind it, which keeps
 * repeated or competing calls from crediting or releasing twice. When the move finds nothing, the
 * order is read again to decide what to answer. Nothing here begins or commits a transaction, so a
 * caller that gets an error must not commit.
 */
#include "orders/order_payments.hpp"

#include <algorithm>

#include "analytics/rollups.hpp"
#include "events/event.hpp"
#include "notifications/notices.hpp"
#include "orders/order_pricing.hpp"
#include "wallet/earnings.hpp"

namespace tavelo::orders {
namespace {

// Concurrent captures of one event's orders may commit out of order; the newest sale stays.
constexpr std::string_view mark_sale_sql =
    "UPDATE events SET last_sale_at = $2 WHERE id = $1 AND (last_sale_at IS NULL OR last_sale_at < $2)";
constexpr std::string_view note_sql = "UPDATE orders SET failure_message = $2 WHERE id = $1";

// Stored as the order's failure message when a confirmation comes too late.
constexpr std::string_view late_capture_note =
    "The payment arrived after the order had stopped waiting for it, so it was refunded";

// The later of two optional instants.
std::optional<std::int64_t> later(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
  // A missing instant gives way to the other, and two missing ones give none.
  if (!a) return b;
  if (!b) return a;
  return std::max(*a, *b);
}

// The sale's money and word, for an order that has just become paid.
result<void> record_sale(store::connection& conn, const order& o, std::int64_t hold_ms, std::int64_t now_ms) {
  // The event is loaded afresh, so the owner, name and end used below are those at the time of
  // payment, not of the order.
  auto e = events::load_event(conn, o.event_id);
  if (!e) return std::unexpected(e.error());
  if (auto marked = conn.query(mark_sale_sql, {e->id, now_ms}); !marked) return std::unexpected(marked.error());
  // What is left for the owner: a gross of 5000 with a fee of 400 gives 4600.
  const std::int64_t net = o.gross_cents - o.fee_cents;
  auto rolled = analytics::add_activity(
      conn, e->id, e->owner_id, now_ms,
      {.gross_cents = o.gross_cents, .fee_cents = o.fee_cents, .net_cents = net, .transactions = 1});
  if (!rolled) return std::unexpected(rolled.error());
  // Held from the event's end as it stood when the order was placed, or from its end now when the
  // event was moved later since: moving the end into the past never frees the money early.
  auto credited = wallet::credit_sale(
      conn, {o.id, e->owner_id, e->id, e->name, later(o.event_end_at, e->end_at), o.gross_cents, o.fee_cents, now_ms},
      hold_ms);
  if (!credited) return std::unexpected(credited.error());
  return notifications::raise(conn,
                              {notifications::kind::order_paid,
                               e->owner_id,
                               o.buyer_id,
                               {notifications::subject_kind::order, o.id},
                               e->name,
                               o.gross_cents},
                              now_ms);
}

// Reads the order again after a move that did not happen or after later writes, when the caller's
// copy may be out of date.
result<order> current(store::connection& conn, const order& o) {
  auto found = find_order(conn, o.event_id, o.id);
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::unexpected(hidden_error(status::internal, "order vanished inside its transaction"));
  return std::move(**found);
}

}  // namespace

// Handles first, repeated and late confirmations. The row as stored now decides between them, so
// the status in the passed order is not consulted.
result<capture_result> confirm_capture(store::connection& conn, payment_gateway* gateway, const order& o,
                                       std::int64_t hold_ms, std::int64_t now_ms) {
  // An empty answer does not prove that the order left pending: one past its time to pay can still
  // carry that status, and is dealt with below.
  auto paid = move_order(conn, o.id, {order_status::pending, order_status::paid}, now_ms);
  if (!paid) return std::unexpected(paid.error());
  if (*paid) {
    if (auto sold = record_sale(conn, **paid, hold_ms, now_ms); !sold) return std::unexpected(sold.error());
    return capture_result{capture_effect::recorded, std::move(**paid)};
  }
  auto now = current(conn, o);
  if (!now) return std::unexpected(now.error());
  // A repeat must not credit the sale again, and an order refunded since also counts as recorded.
  if (now->status == order_status::paid || now->status == order_status::refunded) {
    return capture_result{capture_effect::already_recorded, std::move(*now)};
  }
  if (now->status == order_status::pending) {
    // Its time ran out and the sweep has not come by yet: its seats may be sold again already.
    auto expired = move_order(conn, o.id, {order_status::pending, order_status::expired}, now_ms);
    if (!expired) return std::unexpected(expired.error());
    // Only the call that made the move releases the promo use; if the sweep expired the order
    // first, the sweep has released it already.
    if (*expired) {
      if (auto released = release_holds(conn, **expired); !released) return std::unexpected(released.error());
    }
  }
  // A repeated late confirmation comes through here again, so the gateway has to accept a refund
  // already made, as the local one does. Free orders and those without a reference skip the
  // service.
  if (now->payment_reference && now->gross_cents > 0) {
    if (!gateway) return fail(status::unavailable, "Card payments are not set up on this server");
    auto refunded = gateway->refund(conn, *now->payment_reference, now->gross_cents, now_ms);
    if (!refunded) return std::unexpected(refunded.error());
  }
  if (auto noted = conn.query(note_sql, {o.id, std::string(late_capture_note)}); !noted) {
    return std::unexpected(noted.error());
  }
  // The earlier copy predates both the expiry and the note, so the answer needs a new read.
  auto after = current(conn, o);
  if (!after) return std::unexpected(after.error());
  return capture_result{capture_effect::given_back, std::move(*after)};
}

// An order that was no longer pending is answered as it stands, and its promo use is not released
// a second time.
result<order> record_failure(store::connection& conn, const order& o, std::string reason, std::int64_t now_ms) {
  auto failed = move_order(conn, o.id, {order_status::pending, order_status::failed}, now_ms, std::move(reason));
  if (!failed) return std::unexpected(failed.error());
  if (!*failed) return current(conn, o);
  if (auto released = release_holds(conn, **failed); !released) return std::unexpected(released.error());
  return std::move(**failed);
}

// Call it once for each order that leaves pending unpaid: it does not check the status, and a
// second call would take another use off the code's count.
result<void> release_holds(store::connection& conn, const order& o) {
  if (!o.promo_code_id) return {};
  return give_back_promo_use(conn, *o.promo_code_id);
}

result<std::optional<order>> refund_paid_order(store::connection& conn, payment_gateway* gateway, std::int64_t order_id,
                                               std::int64_t now_ms) {
  auto refunded = move_order(conn, order_id, {order_status::paid, order_status::refunded}, now_ms);
  // Passes on both an error and the empty answer for an order that was not paid; in neither case
  // is the wallet or the gateway touched.
  if (!refunded || !*refunded) return refunded;
  const order& o = **refunded;
  // The wallet is reversed before the gateway is asked, so a ledger error returns before any money
  // is given back. The promo use stays counted, since this order was paid.
  if (auto reversed = wallet::reverse_sale(conn, o.id, now_ms); !reversed) return std::unexpected(reversed.error());
  // Orders from before payments were captured have no payment at the service to give back.
  if (o.payment_reference && o.gross_cents > 0) {
    if (!gateway) return fail(status::unavailable, "Card payments are not set up on this server");
    auto given = gateway->refund(conn, *o.payment_reference, o.gross_cents, now_ms);
    if (!given) return std::unexpected(given.error());
  }
  return refunded;
}

}  // namespace tavelo::orders
