#pragma once
// An order's states and the only moves between them. Every change of an order's status goes
// through move_order (order_store.hpp), which refuses any move not in this table and makes each
// allowed one at most once, however many confirmations or sweeps race for it.
#include <optional>
#include <span>
#include <string_view>

namespace tavelo::orders {

enum class order_status { pending, paid, failed, expired, refunded };

std::string_view name_of(order_status s);
std::optional<order_status> order_status_named(std::string_view name);

struct transition {
  order_status from;
  order_status to;
};

// pending -> paid      the payment service confirmed the capture: the money reaches the ledger
// pending -> failed    the payment service declined the payment: the seats are free again
// pending -> expired   nobody paid in time: the seats are free again
// paid    -> refunded  the owner gave the money back through the payment service
std::span<const transition> allowed_transitions();

bool can_move(order_status from, order_status to);

}  // namespace tavelo::orders
