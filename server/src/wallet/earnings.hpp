#pragma once
// An organiser's earnings: each paid order credits its net to the pending balance, which becomes
// available after a holding period; a refund takes the order's money back out of the ledger.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::wallet {

// Money is held this long after the later of the sale and the event's end (the sale alone when the
// event has no end), so that refunds of an event that did not happen can still be paid from it.
inline constexpr std::int64_t default_hold_ms = 7LL * 24 * 60 * 60 * 1000;

struct sale {
  std::int64_t order_id = 0;
  std::int64_t owner_id = 0;
  std::int64_t event_id = 0;
  std::string event_name;
  // The event's end as it stood at the sale: moving it earlier afterwards frees nothing sooner.
  std::optional<std::int64_t> event_end_at;
  std::int64_t gross_cents = 0;
  std::int64_t fee_cents = 0;
  std::int64_t at_ms = 0;
};

// Inside the transaction that records the order as paid, when its payment was captured (`at_ms`).
result<void> credit_sale(store::connection& conn, const sale& s, std::int64_t hold_ms);

// Inside the transaction that marks the order refunded: reverses its credit, from pending or from
// available, whichever holds it now. Answers false when the order carried no earning.
result<bool> reverse_sale(store::connection& conn, std::int64_t order_id, std::int64_t now_ms);

// Moves earnings whose hold has ended from pending to available, at most `batch` of them, each in
// the caller's transaction; only the user's when one is given. Answers how many moved.
result<std::int64_t> release_due(store::connection& conn, std::int64_t now_ms, std::int64_t batch,
                                 std::optional<std::int64_t> user_id = std::nullopt);

// One page of the user's earnings, newest first, with the totals of all of them.
result<nlohmann::json> earnings_page(store::connection& conn, std::int64_t user_id, std::int64_t page,
                                     std::int64_t limit);

}  // namespace tavelo::wallet
