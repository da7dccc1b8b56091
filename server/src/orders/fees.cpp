/*
 * Computes the platform's cut of a sale in whole cents, without floating point.
 */
#include "orders/fees.hpp"

#include <algorithm>

namespace tavelo::orders {

std::int64_t platform_fee_cents(std::int64_t gross_cents, std::int64_t tickets) {
  constexpr std::int64_t basis = 10'000;
  // Adding half the basis rounds: 1010 cents gives 50.5, kept as 51.
  std::int64_t share = (gross_cents * fee_basis_points + basis / 2) / basis;
  return std::min(gross_cents, share + fee_cents_per_ticket * tickets);
}

}  // namespace tavelo::orders
