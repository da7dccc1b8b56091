#pragma once
// The payment service as the wallet sees it: the organiser's account and its onboarding, the
// external accounts payouts go to, and payouts with their status changes. The ledger stays ours;
// the service only reports what happened to the money it was asked to move. A hosted service
// plugs in as another implementation: its calls go to the service's API, and its webhooks (or a
// poll of its events) become payout_change values handed to apply_payout_change.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::wallet {

struct account_status {
  bool has_account = false;
  bool charges_enabled = false;
  bool payouts_enabled = false;
  std::string onboarding_status = "not_started";
  std::vector<std::string> currently_due;
};

struct external_account {
  std::int64_t id = 0;
  std::string kind;  // "bank_account" or "card"
  std::optional<std::string> bank_name;
  std::optional<std::string> brand;
  std::string last4;
  std::string currency = "usd";
  bool is_default = false;
};

struct new_external_account {
  std::string kind;
  std::optional<std::string> bank_name;
  std::optional<std::string> brand;
  std::string last4;
};

// A payout moved on at the service: "in_transit", "paid" or "failed" (with a reason).
struct payout_change {
  std::int64_t payout_id = 0;
  std::string from;
  std::string to;
  std::optional<std::string> failure_message;
  // When the service expects the next move; nothing once the payout is paid or failed.
  std::optional<std::int64_t> next_step_at;
};

class payment_provider {
 public:
  virtual ~payment_provider() = default;

  virtual result<account_status> status(store::connection& conn, std::int64_t user_id) = 0;
  // Opens the organiser's account (once; a second call answers the same account).
  virtual result<account_status> open_account(store::connection& conn, std::int64_t user_id, std::int64_t now_ms) = 0;
  virtual result<std::vector<external_account>> external_accounts(store::connection& conn, std::int64_t user_id) = 0;
  virtual result<external_account> add_external_account(store::connection& conn, std::int64_t user_id,
                                                        const new_external_account& account, std::int64_t now_ms) = 0;
  // Inside the payout's transaction, once the ledger has taken the money: hands the payout over
  // and answers when the service will next move it.
  virtual result<std::int64_t> submit_payout(store::connection& conn, std::int64_t payout_id,
                                             const external_account& destination, std::int64_t now_ms) = 0;
  // What changed at the service since it was last asked: onboarding steps (kept by the provider)
  // and payout moves (answered, for the ledger to apply).
  virtual result<std::vector<payout_change>> poll(store::connection& conn, std::int64_t now_ms) = 0;
};

// The built-in service: runs on this machine on the wallet's own tables. Accounts onboard one step
// per `step_ms` once they have an external account; payouts go "pending", "in_transit", then
// "paid", one step each, except those sent to an account ending in local_failing_last4, which fail.
inline constexpr std::string_view local_failing_last4 = "0002";
// A minute a step: a payout asked for now shows "in_transit" and then "paid" within minutes, which
// is slow enough to watch and fast enough to try out.
inline constexpr std::int64_t default_step_ms = 60'000;
std::unique_ptr<payment_provider> make_local_provider(std::int64_t step_ms);

}  // namespace tavelo::wallet
