#pragma once
// Paying an order and the payment service's webhook (see order_routes.hpp for the exchange).
#include "core/clock.hpp"
#include "http/router.hpp"

namespace tavelo::orders {

struct order_config;

void add_payment_routes(http::router& routes, const clock& time, const order_config& config);

}  // namespace tavelo::orders
