#pragma once
#include "core/clock.hpp"
#include "http/router.hpp"

namespace tavelo::orders {

// POST /api/events/{id}/orders {quantity}: a signed-in buyer's ticket sale at the door price; its
// net is credited to the owner's wallet, held for `wallet_hold_ms` after the event ends.
// POST /api/events/{id}/orders/{orderId}/refund: the event's owner refunds a paid order.
void add_order_routes(http::router& routes, const clock& time, std::int64_t wallet_hold_ms);

}  // namespace tavelo::orders
