/*
 * Holds the text form of each order status and the table of permitted moves, and answers lookups
 * against both by scanning these small fixed arrays.
 */
#include "orders/order_status.hpp"

#include <algorithm>
#include <array>

namespace tavelo::orders {
namespace {

// Indexed by the enum's numeric value, so the order must match order_status: paid is 1 and
// names[1] is "paid".
constexpr std::array<std::string_view, 5> names = {"pending", "paid", "failed", "expired", "refunded"};

constexpr std::array<transition, 4> transitions = {{
    {order_status::pending, order_status::paid},
    {order_status::pending, order_status::failed},
    {order_status::pending, order_status::expired},
    {order_status::paid, order_status::refunded},
}};

}  // namespace

std::string_view name_of(order_status s) { return names.at(static_cast<std::size_t>(s)); }

std::optional<order_status> order_status_named(std::string_view name) {
  // The position found is the enum value: "expired" sits at 3, which casts to
  // order_status::expired. An unknown name gives nothing.
  auto it = std::ranges::find(names, name);
  if (it == names.end()) return std::nullopt;
  return static_cast<order_status>(it - names.begin());
}

std::span<const transition> allowed_transitions() { return transitions; }

bool can_move(order_status from, order_status to) {
  return std::ranges::any_of(transitions, [&](const transition& t) { return t.from == from && t.to == to; });
}

}  // namespace tavelo::orders
