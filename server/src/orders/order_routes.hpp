#pragma once
// Ticket orders. A buyer places an order, which holds its seats and waits for its money, then pays
// it through the payment service; only a captured payment makes it paid.
//   POST /api/events/{id}/orders {quantity, tierId?, promoCode?}: 201, a pending order with the
//     amount to pay (fixed here), its payment reference and the time it waits until.
//   POST /api/events/{id}/orders/{orderId}/pay {paymentToken}: the buyer's card goes to the
//     payment service; 200 paid, 202 still processing (the service confirms through its
//     webhook), 402 declined (the order failed).
//   GET  /api/events/{id}/orders/{orderId}: the order, for its buyer and the event's owner.
//   POST /api/events/{id}/orders/{orderId}/refund: the owner gives a paid order's money back.
//   POST /api/payments/webhook {reference, status: "captured" | "failed", amountCents}: the payment
//     service's word on a payment, checked by the shared secret in X-Tavelo-Webhook-Secret.
// Creating and paying honour the Idempotency-Key header.
#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "http/router.hpp"
#include "orders/order_payments.hpp"
#include "orders/payment_gateway.hpp"
#include "wallet/earnings.hpp"

namespace tavelo::orders {

struct order_config {
  // The card payment service; without one, orders that cost money cannot be placed.
  payment_gateway* gateway = nullptr;
  // The payment webhook's shared secret; the webhook is off without one.
  std::optional<std::string> webhook_secret;
  std::int64_t payment_timeout_ms = default_payment_timeout_ms;
  // How long a sale's money is held after the later of the sale and the event's end.
  std::int64_t wallet_hold_ms = wallet::default_hold_ms;
};

void add_order_routes(http::router& routes, const clock& time, const order_config& config);

}  // namespace tavelo::orders
