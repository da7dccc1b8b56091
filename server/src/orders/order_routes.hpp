#pragma once
#include "core/clock.hpp"
#include "http/router.hpp"

namespace tavelo::orders {

// POST /api/events/{id}/orders {quantity}: a signed-in buyer's ticket sale at the door price.
void add_order_routes(http::router& routes, const clock& time);

}  // namespace tavelo::orders
