#include "orders/order_routes.hpp"

#include <optional>

#include <fmt/format.h>

#include "analytics/rollups.hpp"
#include "calendar/civil_time.hpp"
#include "events/event.hpp"
#include "notifications/notices.hpp"
#include "orders/fees.hpp"
#include "orders/order_pricing.hpp"
#include "requests/query_string.hpp"
#include "wallet/earnings.hpp"

namespace tavelo::orders {
namespace {

// A door sale is for a party, not a block booking.
constexpr std::int64_t max_tickets_per_order = 20;
// Codes are short words people type.
constexpr std::size_t max_promo_code_chars = 50;

constexpr std::string_view insert_order_sql =
    "INSERT INTO orders (event_id, buyer_id, quantity, gross_cents, fee_cents, net_cents, status, created_at,"
    " tier_id, promo_code_id, discount_cents) VALUES ($1, $2, $3, $4, $5, $6, 'paid', $7, $8, $9, $10) RETURNING id";
constexpr std::string_view mark_sale_sql = "UPDATE events SET last_sale_at = $2 WHERE id = $1";
constexpr std::string_view refund_order_sql =
    "UPDATE orders SET status = 'refunded' WHERE id = $1 AND event_id = $2 AND status = 'paid' RETURNING id";
constexpr std::string_view order_status_sql = "SELECT status FROM orders WHERE id = $1 AND event_id = $2";

http::handler_result place_order(const clock& time, std::int64_t hold_ms, http::context& ctx,
                                 const http::principal& caller) {
  auto event_id = requests::path_id(ctx.param("id"), "Event");
  if (!event_id) return std::unexpected(event_id.error());
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  std::int64_t quantity = 1;
  if (auto it = body->find("quantity"); it != body->end() && !it->is_null()) {
    if (!it->is_number_integer() || it->get<std::int64_t>() < 1 || it->get<std::int64_t>() > max_tickets_per_order) {
      return fail(status::bad_request,
                  fmt::format("Field 'quantity' must be a whole number from 1 to {}", max_tickets_per_order));
    }
    quantity = it->get<std::int64_t>();
  }
  std::optional<std::int64_t> tier_id;
  if (auto it = body->find("tierId"); it != body->end() && !it->is_null()) {
    if (!it->is_number_integer() || it->get<std::int64_t>() <= 0) {
      return fail(status::bad_request, "Field 'tierId' must be a ticket tier's id");
    }
    tier_id = it->get<std::int64_t>();
  }
  std::string promo_code;
  if (auto it = body->find("promoCode"); it != body->end() && !it->is_null()) {
    if (!it->is_string() || it->get<std::string>().empty() || it->get<std::string>().size() > max_promo_code_chars) {
      return fail(status::bad_request,
                  fmt::format("Field 'promoCode' must be text of 1 to {} characters", max_promo_code_chars));
    }
    promo_code = it->get<std::string>();
  }
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  auto e = events::load_visible_event(**conn, *event_id, caller.user_id);
  if (!e) return std::unexpected(e.error());
  if (e->status == "cancelled" || e->status == "finished") {
    return fail(status::conflict, "This event no longer sells tickets");
  }
  const std::int64_t now = time.now_ms();
  std::int64_t unit_price = e->door_cover_cents;
  if (tier_id) {
    auto price = take_tier_tickets(**conn, e->id, *tier_id, quantity, now);
    if (!price) return std::unexpected(price.error());
    unit_price = *price;
  } else if (!e->is_paid || e->door_cover_cents <= 0) {
    return fail(status::conflict, "This event sells no tickets");
  }
  const std::int64_t list_price = unit_price * quantity;
  std::optional<std::int64_t> code_id;
  std::int64_t discount = 0;
  if (!promo_code.empty()) {
    auto redeemed = redeem_promo_code(**conn, e->id, promo_code, list_price, now);
    if (!redeemed) return std::unexpected(redeemed.error());
    code_id = redeemed->code_id;
    discount = redeemed->discount_cents;
  }
  const std::int64_t gross = list_price - discount;
  const std::int64_t fee = platform_fee_cents(gross, quantity);
  auto inserted = (**conn).query(insert_order_sql, {e->id, caller.user_id, quantity, gross, fee, gross - fee, now,
                                                    store::nullable(tier_id), store::nullable(code_id), discount});
  if (!inserted) return std::unexpected(inserted.error());
  if (auto marked = (**conn).query(mark_sale_sql, {e->id, now}); !marked) return std::unexpected(marked.error());
  auto rolled =
      analytics::add_activity(**conn, e->id, e->owner_id, now,
                              {.gross_cents = gross, .fee_cents = fee, .net_cents = gross - fee, .transactions = 1});
  if (!rolled) return std::unexpected(rolled.error());
  auto credited = wallet::credit_sale(
      **conn, {inserted->first().integer(0), e->owner_id, e->id, e->name, e->end_at, gross, fee, now}, hold_ms);
  if (!credited) return std::unexpected(credited.error());
  if (auto told = notifications::raise(**conn,
                                       {notifications::kind::order_paid,
                                        e->owner_id,
                                        caller.user_id,
                                        {notifications::subject_kind::order, inserted->first().integer(0)},
                                        e->name,
                                        gross},
                                       now);
      !told)
    return std::unexpected(told.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  auto or_null = [](const std::optional<std::int64_t>& v) { return v ? nlohmann::json(*v) : nlohmann::json(nullptr); };
  return http::json_response(201, {{"id", inserted->first().integer(0)},
                                   {"eventId", e->id},
                                   {"quantity", quantity},
                                   {"tierId", or_null(tier_id)},
                                   {"promoCodeId", or_null(code_id)},
                                   {"discountCents", discount},
                                   {"grossCents", gross},
                                   {"feeCents", fee},
                                   {"netCents", gross - fee},
                                   {"status", "paid"},
                                   {"createdAt", calendar::iso_utc(now)}});
}

// The order leaves the paid state once, and its money leaves the owner's wallet in the same
// transaction.
http::handler_result refund_order(const clock& time, http::context& ctx, const http::principal& caller) {
  auto event_id = requests::path_id(ctx.param("id"), "Event");
  if (!event_id) return std::unexpected(event_id.error());
  auto order_id = requests::path_id(ctx.param("orderId"), "Order");
  if (!order_id) return std::unexpected(order_id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  auto e = events::load_owned_event(**conn, *event_id, caller.user_id);
  if (!e) return std::unexpected(e.error());
  auto refunded = (**conn).query(refund_order_sql, {*order_id, e->id});
  if (!refunded) return std::unexpected(refunded.error());
  if (refunded->empty()) {
    auto found = (**conn).query(order_status_sql, {*order_id, e->id});
    if (!found) return std::unexpected(found.error());
    if (found->empty()) return fail(status::not_found, "Order not found");
    return fail(status::conflict, "This order was already refunded");
  }
  const std::int64_t now = time.now_ms();
  if (auto reversed = wallet::reverse_sale(**conn, *order_id, now); !reversed) {
    return std::unexpected(reversed.error());
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return http::json_response(200, {{"id", *order_id}, {"eventId", e->id}, {"status", "refunded"}});
}

}  // namespace

void add_order_routes(http::router& routes, const clock& time, std::int64_t wallet_hold_ms) {
  routes.add_signed_in("POST", "/api/events/{id}/orders",
                       [&time, wallet_hold_ms](http::context& ctx, const http::principal& caller) {
                         return place_order(time, wallet_hold_ms, ctx, caller);
                       });
  routes.add_signed_in(
      "POST", "/api/events/{id}/orders/{orderId}/refund",
      [&time](http::context& ctx, const http::principal& caller) { return refund_order(time, ctx, caller); });
}

}  // namespace tavelo::orders
