#pragma once
// The platform's fee on a ticket sale.
#include <cstdint>

namespace tavelo::orders {

// Fee rule: 5 % of the gross, rounded half up to the cent, plus 30 cents per ticket, and never
// more than the gross itself. The organiser's net is the gross less the fee.
inline constexpr std::int64_t fee_basis_points = 500;
inline constexpr std::int64_t fee_cents_per_ticket = 30;

std::int64_t platform_fee_cents(std::int64_t gross_cents, std::int64_t tickets);

}  // namespace tavelo::orders
