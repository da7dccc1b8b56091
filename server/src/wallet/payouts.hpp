#pragma once
// Payouts: the available balance sent to the organiser's bank account or card. The money leaves
// "available" in the transaction that records the payout and stays "in transit" until the payment
// service reports it paid, or failed (then it returns to available).
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"
#include "wallet/payment_provider.hpp"

namespace tavelo::wallet {

// A payout moves at least a dollar: less costs more in transfer fees than it carries.
inline constexpr std::int64_t min_payout_cents = 100;
// Far past any one payout, and keeps every sum of amounts far from the 64-bit limit.
inline constexpr std::int64_t max_payout_cents = 10'000'000'000;

struct payout_request {
  std::int64_t user_id = 0;
  std::int64_t amount_cents = 0;
  std::optional<std::int64_t> destination;  // an external account of the user; the default when none
};

// Inside the caller's write transaction: the checks, the payout's row, the ledger's debit and the
// hand-over to the service, all or nothing. A retried request is answered by the Idempotency-Key
// mechanism around it (idempotency/), before it reaches here.
result<nlohmann::json> create_payout(store::connection& conn, payment_provider& provider, const payout_request& req,
                                     std::int64_t now_ms);

// One page of the user's payouts, newest first.
result<nlohmann::json> payouts_page(store::connection& conn, std::int64_t user_id, std::int64_t page,
                                    std::int64_t limit);

// Inside the caller's write transaction: records the service's move of a payout and its money.
// A move already recorded (another server applied it, or the service reported it twice) changes
// nothing; answers whether this call recorded it.
result<bool> apply_payout_change(store::connection& conn, const payout_change& change, std::int64_t now_ms);

}  // namespace tavelo::wallet
