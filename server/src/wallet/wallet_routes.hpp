#pragma once
// The organiser's wallet under /api/stripe-connect/: account status and onboarding, external
// accounts, balance, earnings and payouts. Every route reads and moves only the caller's money.
#include "core/clock.hpp"
#include "http/router.hpp"
#include "wallet/payment_provider.hpp"

namespace tavelo::wallet {

void add_wallet_routes(http::router& routes, const clock& time, payment_provider& provider);

}  // namespace tavelo::wallet
