#pragma once
// An organiser whose wallet can take payouts, a buyer for their tickets, and the ledger read
// straight from the database, for the wallet's functional tests.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "organiser_api.hpp"
#include "store/database.hpp"

namespace tavelo::testing {

// A bank account of the local payment service that receives payouts, and one that refuses them.
inline constexpr std::string_view good_last4 = "6789";
inline constexpr std::string_view failing_last4 = "0002";

struct wallet_fixture {
  explicit wallet_fixture(std::vector<std::string> extra_args);

  server_process server;
  organiser_api owner;
  organiser_api buyer;
  std::int64_t event_id = 0;
  std::int64_t good_account = 0;
  std::int64_t failing_account = 0;

  // Opens the owner's account, adds both bank accounts and waits until payouts are enabled.
  void onboard();
  // An order of `quantity` door tickets, placed and paid with the test card; answers the paid order.
  nlohmann::json buy(std::int64_t quantity);
  std::int64_t available();
  std::int64_t pending();
  // Waits until no payout of the owner is "pending" or "in_transit".
  void wait_for_settled_payouts(std::chrono::seconds limit = std::chrono::seconds(30));
};

// Sums of ledger_entries per account, and the roll-up row, of one user.
struct ledger_view {
  std::map<std::string, std::int64_t> entry_sums;
  std::map<std::string, std::int64_t> rollup;
  std::int64_t unbalanced_earnings = 0;  // earnings whose entries do not sum to zero
  std::int64_t unbalanced_payouts = 0;
};
ledger_view read_ledger(const server_process& server, std::int64_t user_id);

}  // namespace tavelo::testing
