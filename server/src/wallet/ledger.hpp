#pragma once
// The double-entry ledger: every movement of an organiser's money is one journal of entries that
// sum to zero, written together with the change to the organiser's balance roll-up, so that the
// balances are always the sums of the entries.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::wallet {

// The ledger's accounts for one organiser (names as stored).
enum class account { sales, fees, pending, available, in_transit, paid_out };
std::string_view name_of(account a);

struct entry {
  account to;
  std::int64_t amount_cents;  // positive raises the account, negative lowers it
};

struct journal {
  std::string_view kind;  // "sale", "release", "refund", "payout", "payout_paid", "payout_failed"
  std::int64_t user_id = 0;
  std::vector<entry> entries;
  std::optional<std::int64_t> earning_id;
  std::optional<std::int64_t> payout_id;
  // Counted on the roll-up for the pages' totals.
  std::int64_t new_earnings = 0;
  std::int64_t new_payouts = 0;
};

// Inside the caller's write transaction. A journal whose entries do not sum to zero is a bug and
// is refused before anything is written. With `keep_available_covered`, the roll-up changes only
// when the available balance stays at or above zero, checked and changed in one conditional
// statement (concurrent payouts can never take more than the balance); answers false, having
// written nothing, when it would not.
result<bool> post(store::connection& conn, const journal& j, std::int64_t now_ms, bool keep_available_covered = false);

// The roll-up row of one organiser; all zero before their first journal.
struct balances {
  std::int64_t sales = 0;
  std::int64_t fees = 0;
  std::int64_t pending = 0;
  std::int64_t available = 0;
  std::int64_t in_transit = 0;
  std::int64_t paid_out = 0;
  std::int64_t earning_count = 0;
  std::int64_t payout_count = 0;
};
result<balances> read_balances(store::connection& conn, std::int64_t user_id);

}  // namespace tavelo::wallet
