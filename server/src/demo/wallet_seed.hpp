#pragma once
// The organiser's wallet: an onboarded account with a bank account and a card, the earnings of
// every paid demo order (the newest still held), and payouts in every state.
#include <cstdint>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::demo {

// Runs after the data set (events and orders exist). The balances are summed from the entries it
// writes, so the ledger holds as it would after the same history lived through.
result<void> seed_wallet(store::database& db, std::int64_t organiser_id, std::int64_t now_ms);

}  // namespace tavelo::demo
