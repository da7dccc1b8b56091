#pragma once
// What each move of an order's status does beyond the status itself, inside the caller's write
// transaction. Money reaches the ledger only on pending -> paid, that is only once the payment
// service confirmed the capture: the owner's wallet credit, the revenue roll-ups, the event's last
// sale and the owner's "order paid" notification all happen there, once per order.
#include <cstdint>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "orders/order_store.hpp"
#include "orders/payment_gateway.hpp"
#include "store/database.hpp"

namespace tavelo::orders {

// A buyer has this long to pay an order before its seats go back on sale: long enough to type a
// card number and pass the bank's check, short enough that an abandoned checkout frees its seats.
inline constexpr std::int64_t default_payment_timeout_ms = 15LL * 60 * 1000;
// A payment the service is still processing keeps its seats this long for the service's word:
// services confirm within minutes, and an hour covers their own retries of the webhook.
inline constexpr std::int64_t processing_window_ms = 60LL * 60 * 1000;

enum class capture_effect {
  recorded,          // pending -> paid now: the money is in the ledger
  already_recorded,  // an earlier confirmation of the same capture recorded it
  given_back,        // the order had stopped waiting (expired or failed): the capture was refunded
};

struct capture_result {
  capture_effect effect = capture_effect::recorded;
  order now;
};

// The capture the payment service confirmed for `o`. `hold_ms` is the wallet's hold.
result<capture_result> confirm_capture(store::connection& conn, payment_gateway* gateway, const order& o,
                                       std::int64_t hold_ms, std::int64_t now_ms);

// pending -> failed, and the seats and promo use it held are free again. Answers the order as it is
// now (unchanged when it had left pending already).
result<order> record_failure(store::connection& conn, const order& o, std::string reason, std::int64_t now_ms);

// What an order that stopped waiting gives back beyond its seats (counted from the orders
// themselves): the use of its promo code.
result<void> release_holds(store::connection& conn, const order& o);

// paid -> refunded: the credit leaves the owner's wallet and the money goes back through the
// payment service, all or nothing. Nothing when the order was not paid.
result<std::optional<order>> refund_paid_order(store::connection& conn, payment_gateway* gateway, std::int64_t order_id,
                                               std::int64_t now_ms);

}  // namespace tavelo::orders
