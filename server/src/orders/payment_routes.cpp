/*
 * Brings the outcome of a card payment into an order by two ways: the buyer's own pay request and
 * the payment service's webhook. The pay request checks its input and the order, asks the gateway
 * for the money with no write transaction of its own open, and then has settle apply the answer
 * through idempotency::run_once. The webhook checks a shared secret, reads the report and applies
 * it in a transaction that it opens itself. Both ways end in confirm_capture or record_failure, so
 * whichever arrives second has to cope with an order that has already moved.
 */
#include "orders/payment_routes.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/secrets.hpp"
#include "http/json_fields.hpp"
#include "idempotency/idempotent_requests.hpp"
#include "orders/order_routes.hpp"
#include "orders/order_store.hpp"
#include "requests/query_string.hpp"

namespace tavelo::orders {
namespace {

constexpr std::string_view webhook_secret_header = "X-Tavelo-Webhook-Secret";
// Services hand out tokens of a few dozen characters; 255 leaves room for any of them.
constexpr std::size_t max_token_chars = 255;
// A reference is ours ("pay_" and 32 hex digits); anything longer names no order.
constexpr std::size_t max_reference_chars = 64;
// What the buyer reads about a failed payment: a sentence, not a page.
constexpr std::size_t max_failure_chars = 200;

// Answers a payment that the service is still processing, while the order stays pending.
constexpr int accepted = 202;
constexpr int payment_required = 402;

// Visible ASCII only: a token travels in JSON to the service and must not carry anything else.
bool is_visible_ascii(std::string_view text) {
  // The range runs from '!' to '~', so spaces and control characters fail. Bytes of 0x80 and above
  // fail whether char is signed (they are negative) or unsigned (they exceed 0x7e).
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= 0x21 && c <= 0x7e; });
}

// A missing token is not an error at this point, because an order that costs nothing needs none;
// pay_order asks for it once it knows the price.
result<std::optional<std::string>> read_payment_token(const http::request& req) {
  auto body = http::parse_json_object(req);
  if (!body) return std::unexpected(body.error());
  auto token = http::optional_string(*body, "paymentToken");
  if (!token) return std::unexpected(token.error());
  // The first star opens the result, the second the optional. The length and character tests run
  // only when a token was given.
  if (*token && ((*token)->size() > max_token_chars || !is_visible_ascii(**token))) {
    return fail(status::bad_request,
                fmt::format("Field 'paymentToken' must be the payment service's token: 1 to {} visible characters",
                            max_token_chars));
  }
  return *token;
}

// Why an order cannot be paid now, or nothing when it can.
std::optional<error> refusal_to_pay(const order& o, std::int64_t now_ms) {
  switch (o.status) {
    case order_status::pending:
      // An order can still be stored as pending after its time has passed, until something marks
      // it expired, so the clock is checked here and the buyer gets the same message as for an
      // expired order.
      if (o.awaiting_payment(now_ms)) return std::nullopt;
      return error{status::conflict, "This order's time to pay has run out; place a new order", {}};
    case order_status::paid:
      return error{status::conflict, "This order is already paid", {}};
    case order_status::refunded:
      return error{status::conflict, "This order was paid and then refunded", {}};
    case order_status::failed:
      return error{status::conflict, "This order's payment failed; place a new order to try again", {}};
    case order_status::expired:
      return error{status::conflict, "This order's time to pay has run out; place a new order", {}};
  }
  return std::nullopt;
}

// Inside the order's write transaction: what the service's answer makes of the order.
http::handler_result settle(store::connection& conn, const order_config& config, const order& o,
                            const charge_outcome& outcome, std::int64_t now_ms) {
  // The order passed in was read before the service was asked, so each branch answers from what
  // the store reports now and not from that copy.
  switch (outcome.state) {
    case charge_state::captured: {
      auto done = confirm_capture(conn, config.gateway, o, config.wallet_hold_ms, now_ms);
      if (!done) return std::unexpected(done.error());
      // The capture came too late and the money went back. This is returned as a finished
      // response, not as a std::unexpected, so run_once receives it as an ordinary result.
      if (done->effect == capture_effect::given_back) {
        return http::error_response(status::conflict,
                                    "This order's time to pay ran out before the payment went through; the payment "
                                    "was refunded. Place a new order");
      }
      return http::json_response(200, to_json(done->now));
    }
    case charge_state::declined: {
      auto failed = record_failure(conn, o, outcome.reason, now_ms);
      if (!failed) return std::unexpected(failed.error());
      // The order may have been paid by another confirmation in the meantime. The recorded payment
      // then wins over this decline, and the buyer sees the paid order instead of a 402.
      if (failed->status == order_status::paid) return http::json_response(200, to_json(*failed));
      return http::json_response(payment_required,
                                 {{"message", fmt::format("{}; place a new order to try again", outcome.reason)}});
    }
    case charge_state::processing: {
      // The new deadline counts from now, not from the old one. If the order has left pending or
      // run out, the call changes nothing and still succeeds, which is why the order is read again
      // below.
      if (auto extended = extend_payment_time(conn, o.id, now_ms + processing_window_ms, now_ms); !extended) {
        return std::unexpected(extended.error());
      }
      auto now = find_order(conn, o.event_id, o.id);
      if (!now) return std::unexpected(now.error());
      // Falls back on the earlier copy if the row can no longer be found.
      const order& shown = *now ? **now : o;
      // A webhook may have settled the order already, so 202 is given only while it is still
      // pending.
      return http::json_response(shown.status == order_status::pending ? accepted : 200, to_json(shown));
    }
  }
  return std::unexpected(hidden_error(status::internal, "unknown charge outcome"));
}

// The order of steps matters: input is validated before a connection is taken, a stored answer is
// looked up before the order's state is judged, and the service is asked before the write
// transaction starts.
http::handler_result pay_order(const clock& time, const order_config& config, http::context& ctx,
                               const http::principal& caller) {
  auto event_id = requests::path_id(ctx.param("id"), "Event");
  if (!event_id) return std::unexpected(event_id.error());
  auto order_id = requests::path_id(ctx.param("orderId"), "Order");
  if (!order_id) return std::unexpected(order_id.error());
  auto token = read_payment_token(ctx.req);
  if (!token) return std::unexpected(token.error());
  auto key = idempotency::read_key(ctx.req, caller.user_id);
  if (!key) return std::unexpected(key.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // A repeated request with the same key gets its first answer here. Further down, a retry of a
  // successful payment would be refused as already paid.
  if (*key) {
    auto earlier = idempotency::earlier_answer(**conn, **key);
    if (!earlier) return std::unexpected(earlier.error());
    if (*earlier) return std::move(**earlier);
  }
  auto found = find_order(**conn, *event_id, *order_id);
  if (!found) return std::unexpected(found.error());
  // Only the buyer pays an order; to anybody else it does not exist.
  if (!*found || (*found)->buyer_id != caller.user_id) return fail(status::not_found, "Order not found");
  // Refers into found, and the closure given to run_once uses it along with outcome, so both must
  // stay alive until that call returns.
  const order& o = **found;
  if (auto refused = refusal_to_pay(o, time.now_ms())) return std::unexpected(*refused);

  // Starts as captured so that an order with gross_cents 0 skips the block below and is settled as
  // paid without a gateway or a token.
  charge_outcome outcome{charge_state::captured, {}};
  if (o.gross_cents > 0) {  // an order that costs nothing has nothing to capture
    if (!config.gateway) return fail(status::unavailable, "Card payments are not set up on this server");
    if (!*token) return fail(status::bad_request, "Field 'paymentToken' is required");
    if (!o.payment_reference) return fail(status::conflict, "This order cannot be paid");
    // The amount and currency come from the stored order and the server's constant; the request
    // supplies only the token.
    auto charged =
        config.gateway->charge(**conn, {*o.payment_reference, o.gross_cents, order_currency, **token}, time.now_ms());
    if (!charged) return std::unexpected(charged.error());
    outcome = std::move(*charged);
  }
  // Read after the service answered, which may have taken seconds.
  const std::int64_t now = time.now_ms();
  return idempotency::run_once(ctx, *key, now,
                               [&](store::connection& c) { return settle(c, config, o, outcome, now); });
}

// The amount carries meaning only when captured is true, and the failure text only when it is
// false.
struct webhook_report {
  std::string reference;
  bool captured = false;
  std::int64_t amount_cents = 0;
  std::string failure;
};

result<webhook_report> read_webhook_report(const http::request& req) {
  auto body = http::parse_json_object(req);
  if (!body) return std::unexpected(body.error());
  auto reference = http::required_string(*body, "reference");
  if (!reference) return std::unexpected(reference.error());
  // An overlong reference gets the same 404 as an unknown one, without a database lookup.
  if (reference->size() > max_reference_chars) return fail(status::not_found, "No order has this payment reference");
  auto state = http::required_string(*body, "status");
  if (!state) return std::unexpected(state.error());
  if (*state != "captured" && *state != "failed") {
    return fail(status::bad_request, "Field 'status' must be \"captured\" or \"failed\"");
  }
  webhook_report out{*reference, *state == "captured", 0, {}};
  auto amount = body->find("amountCents");
  if (out.captured) {
    // The type is tested before the value is fetched, so a missing amount, a string or 12.5 gives
    // a 400 and not an exception. Zero is allowed.
    if (amount == body->end() || !amount->is_number_integer() || amount->get<std::int64_t>() < 0) {
      return fail(status::bad_request, "Field 'amountCents' must be the whole number of cents captured");
    }
    out.amount_cents = amount->get<std::int64_t>();
  }
  auto message = http::optional_string(*body, "message");
  if (!message) return std::unexpected(message.error());
  out.failure = message->value_or("The payment failed").substr(0, max_failure_chars);
  return out;
}

// The service's word on a payment, by the reference the order gave it. Replays and concurrent
// deliveries of one report record it once.
http::handler_result payment_webhook(const clock& time, const order_config& config, http::context& ctx) {
  if (!config.webhook_secret) return fail(status::unavailable, "Payment confirmations are not set up on this server");
  // Compared as digests, in time independent of where a guess differs.
  if (!digests_equal(token_hash(ctx.req.header(webhook_secret_header)), token_hash(*config.webhook_secret))) {
    return fail(status::unauthorized, "Missing or wrong webhook secret");
  }
  // Read only after the secret has matched, so a caller without it gets the same 401 whatever the
  // body holds.
  auto report = read_webhook_report(ctx.req);
  if (!report) return std::unexpected(report.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // Begun before the order is read, so that the lookup and the change belong to one transaction.
  // The early returns below leave without reaching commit.
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  auto found = find_by_reference(**conn, report->reference);
  if (!found) return std::unexpected(found.error());
  if (!*found) return fail(status::not_found, "No order has this payment reference");
  const order& o = **found;
  const std::int64_t now = time.now_ms();
  nlohmann::json answer;
  if (report->captured) {
    // Checked before anything is recorded: a report of 4500 for an order of 5000 ends in a
    // conflict and the order stays as it was.
    if (report->amount_cents != o.gross_cents) {
      return fail(
          status::conflict, "The captured amount is not the order's amount",
          fmt::format("order {} costs {} cents; the service reported {}", o.id, o.gross_cents, report->amount_cents));
    }
    auto done = confirm_capture(**conn, config.gateway, o, config.wallet_hold_ms, now);
    if (!done) return std::unexpected(done.error());
    answer = {{"orderId", o.id},
              {"status", name_of(done->now.status)},
              {"recorded", done->effect == capture_effect::recorded},
              {"refunded", done->effect == capture_effect::given_back}};
  } else {
    auto failed = record_failure(**conn, o, report->failure, now);
    if (!failed) return std::unexpected(failed.error());
    // Compares the order as read before the call with the order after it. A report delivered again
    // finds it already failed, so recorded is false although the status still reads failed.
    answer = {{"orderId", o.id},
              {"status", name_of(failed->status)},
              {"recorded", o.status == order_status::pending && failed->status == order_status::failed},
              {"refunded", false}};
  }
  // The 200 is sent only once the commit has succeeded, so the service is not told of a change
  // that was not kept.
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return http::json_response(200, answer);
}

}  // namespace

// The handlers hold the clock by reference, so it must outlive the router, while each closure
// keeps its own copy of config.
void add_payment_routes(http::router& routes, const clock& time, const order_config& config) {
  routes.add_signed_in("POST", "/api/events/{id}/orders/{orderId}/pay",
                       [&time, config](http::context& ctx, const http::principal& caller) {
                         return pay_order(time, config, ctx, caller);
                       });
  // Registered without sign-in, since the caller is the payment service; the secret header takes
  // the place of a user session.
  routes.add_open("POST", "/api/payments/webhook",
                  [&time, config](http::context& ctx) { return payment_webhook(time, config, ctx); });
}

}  // namespace tavelo::orders
