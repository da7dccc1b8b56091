/*
 * Serves placing, reading and refunding orders over HTTP, and registers the payment routes beside
 * them. Placing checks the path, body and idempotency key first, then prices and stores the order
 * in a callback given to the idempotency layer, on the connection it supplies. Refunding runs in a
 * transaction opened by its handler, which answers success only after the commit. Failures travel
 * back as error results through each step.
 */
#include "orders/order_routes.hpp"

#include <optional>

#include <fmt/format.h>

#include "events/event.hpp"
#include "idempotency/idempotent_requests.hpp"
#include "orders/fees.hpp"
#include "orders/order_pricing.hpp"
#include "orders/order_store.hpp"
#include "orders/payment_routes.hpp"
#include "requests/query_string.hpp"

namespace tavelo::orders {
namespace {

// A door sale is for a party, not a block booking.
constexpr std::int64_t max_tickets_per_order = 20;
// Codes are short words people type.
constexpr std::size_t max_promo_code_chars = 50;

// The defaults stand for fields left out: one ticket, no tier and an empty string for no promo
// code.
struct order_request {
  std::int64_t quantity = 1;
  std::optional<std::int64_t> tier_id;
  std::string promo_code;
};

// A field sent as null counts as left out, while one of the wrong type or out of range is refused
// rather than corrected. No database is needed at this stage.
result<order_request> read_order_request(const http::request& req) {
  auto body = http::parse_json_object(req);
  if (!body) return std::unexpected(body.error());
  order_request out;
  if (auto it = body->find("quantity"); it != body->end() && !it->is_null()) {
    // The type test comes first because get would throw on a string or an object. A number written
    // as 2.0 is not an integer to the parser and is refused as well.
    if (!it->is_number_integer() || it->get<std::int64_t>() < 1 || it->get<std::int64_t>() > max_tickets_per_order) {
      return fail(status::bad_request,
                  fmt::format("Field 'quantity' must be a whole number from 1 to {}", max_tickets_per_order));
    }
    out.quantity = it->get<std::int64_t>();
  }
  if (auto it = body->find("tierId"); it != body->end() && !it->is_null()) {
    if (!it->is_number_integer() || it->get<std::int64_t>() <= 0) {
      return fail(status::bad_request, "Field 'tierId' must be a ticket tier's id");
    }
    out.tier_id = it->get<std::int64_t>();
  }
  if (auto it = body->find("promoCode"); it != body->end() && !it->is_null()) {
    // An empty string is refused here, so an empty promo code further on can only mean that none
    // was sent.
    if (!it->is_string() || it->get<std::string>().empty() || it->get<std::string>().size() > max_promo_code_chars) {
      return fail(status::bad_request,
                  fmt::format("Field 'promoCode' must be text of 1 to {} characters", max_promo_code_chars));
    }
    out.promo_code = it->get<std::string>();
  }
  return out;
}

// The order's price as this server sets it now, its seats and code use taken, and the order
// pending until its money is captured.
http::handler_result place(store::connection& conn, const order_config& config, std::int64_t event_id,
                           const order_request& wanted, std::int64_t buyer_id, std::int64_t now) {
  auto e = events::load_visible_event(conn, event_id, buyer_id);
  if (!e) return std::unexpected(e.error());
  // Checked apart from the end time, since an event can be closed to sales by its status before
  // its end or without having one.
  if (e->status == "cancelled" || e->status == "finished") {
    return fail(status::conflict, "This event no longer sells tickets");
  }
  if (e->end_at && *e->end_at <= now) return fail(status::conflict, "This event has ended; it no longer sells tickets");
  std::int64_t unit_price = e->door_cover_cents;
  // A tier brings its own price, so the door cover matters only to orders without a tier; an event
  // with no cover can still sell through tiers.
  if (wanted.tier_id) {
    auto price = take_tier_tickets(conn, e->id, *wanted.tier_id, wanted.quantity, now);
    if (!price) return std::unexpected(price.error());
    unit_price = *price;
  } else if (!e->is_paid || e->door_cover_cents <= 0) {
    return fail(status::conflict, "This event sells no tickets");
  }
  // The discount applies to the whole order, not to each ticket: 3 tickets at 1500 make 4500, and
  // a 10 percent code then takes off 450 once, leaving 4050.
  const std::int64_t list_price = unit_price * wanted.quantity;
  std::optional<std::int64_t> code_id;
  std::int64_t discount = 0;
  if (!wanted.promo_code.empty()) {
    // Comes after the tier because the discount needs the full list price.
    auto redeemed = redeem_promo_code(conn, e->id, wanted.promo_code, list_price, now);
    if (!redeemed) return std::unexpected(redeemed.error());
    code_id = redeemed->code_id;
    discount = redeemed->discount_cents;
  }
  // The discount is capped at the list price, so this is zero at the lowest.
  const std::int64_t gross = list_price - discount;
  // The test waits until the amount is known, because an order reduced to nothing needs no
  // gateway. By now seats and a code use may have been taken, so this refusal relies on the
  // surrounding transaction not being committed.
  if (gross > 0 && !config.gateway) return fail(status::unavailable, "Card payments are not set up on this server");
  // The fee is computed on the discounted amount. The event's end is stored with the order, where
  // the wallet hold later compares it with the end at payment. With the default timeout the order
  // waits 900000 ms from now.
  auto placed = insert_order(conn,
                             {e->id, buyer_id, wanted.quantity, wanted.tier_id, code_id, discount, gross,
                              platform_fee_cents(gross, wanted.quantity), e->end_at, now + config.payment_timeout_ms},
                             now);
  if (!placed) return std::unexpected(placed.error());
  return http::json_response(201, to_json(*placed));
}

// Malformed requests are turned away before the idempotency layer is asked to run anything.
http::handler_result place_order(const clock& time, const order_config& config, http::context& ctx,
                                 const http::principal& caller) {
  auto event_id = requests::path_id(ctx.param("id"), "Event");
  if (!event_id) return std::unexpected(event_id.error());
  auto wanted = read_order_request(ctx.req);
  if (!wanted) return std::unexpected(wanted.error());
  auto key = idempotency::read_key(ctx.req, caller.user_id);
  if (!key) return std::unexpected(key.error());
  // Read once, so the sale checks, the pricing rules, the payment deadline and the idempotency
  // record all use the same instant.
  const std::int64_t now = time.now_ms();
  return idempotency::run_once(ctx, *key, now, [&](store::connection& conn) {
    return place(conn, config, *event_id, *wanted, caller.user_id, now);
  });
}

// The buyer and the event's owner see the order; anybody else finds nothing.
http::handler_result read_order(http::context& ctx, const http::principal& caller) {
  auto event_id = requests::path_id(ctx.param("id"), "Event");
  if (!event_id) return std::unexpected(event_id.error());
  auto order_id = requests::path_id(ctx.param("orderId"), "Order");
  if (!order_id) return std::unexpected(order_id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto found = find_order(**conn, *event_id, *order_id);
  if (!found) return std::unexpected(found.error());
  // The buyer passes without an ownership lookup, which is made only for other callers.
  if (*found && (*found)->buyer_id != caller.user_id) {
    auto owned = events::load_owned_event(**conn, *event_id, caller.user_id);
    // Clearing the order gives a stranger the same 404 as an id that does not exist, so the answer
    // does not reveal that the order is there.
    if (!owned) found->reset();
  }
  if (!*found) return fail(status::not_found, "Order not found");
  return http::json_response(200, to_json(**found));
}

// Opens the transaction before the ownership check, so the check, the status move, the wallet
// reversal and the local refund share it. Every refusal returns without reaching the commit.
http::handler_result refund_order(const clock& time, const order_config& config, http::context& ctx,
                                  const http::principal& caller) {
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
  // Looking the order up under the owned event keeps an owner from refunding an order of somebody
  // else's event.
  auto found = find_order(**conn, e->id, *order_id);
  if (!found) return std::unexpected(found.error());
  if (!*found) return fail(status::not_found, "Order not found");
  // The status just read is not tested here; the conditional move inside decides, so a status that
  // changed in between is still respected.
  auto refunded = refund_paid_order(**conn, config.gateway, (*found)->id, time.now_ms());
  if (!refunded) return std::unexpected(refunded.error());
  if (!*refunded) {
    // Read again because another request may have moved the order since the first read, and the
    // message should name the status that stood in the way.
    auto now = find_order(**conn, e->id, *order_id);
    if (!now) return std::unexpected(now.error());
    const order_status was = *now ? (*now)->status : (*found)->status;
    if (was == order_status::refunded) return fail(status::conflict, "This order was already refunded");
    return fail(status::conflict, fmt::format("Only a paid order can be refunded; this one is {}", name_of(was)));
  }
  // The buyer's refund is reported only once the commit succeeded.
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return http::json_response(200, to_json(**refunded));
}

}  // namespace

// The handlers copy the configuration but keep a reference to the clock, and the copied gateway is
// a plain pointer, so both the clock and the gateway must outlive the routes.
void add_order_routes(http::router& routes, const clock& time, const order_config& config) {
  routes.add_signed_in("POST", "/api/events/{id}/orders",
                       [&time, config](http::context& ctx, const http::principal& caller) {
                         return place_order(time, config, ctx, caller);
                       });
  routes.add_signed_in("GET", "/api/events/{id}/orders/{orderId}", read_order);
  routes.add_signed_in("POST", "/api/events/{id}/orders/{orderId}/refund",
                       [&time, config](http::context& ctx, const http::principal& caller) {
                         return refund_order(time, config, ctx, caller);
                       });
  add_payment_routes(routes, time, config);
}

}  // namespace tavelo::orders
