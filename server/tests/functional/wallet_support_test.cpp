/*
 * Sets up a server with a paid event, its owner and a buyer, and drives the wallet's HTTP routes
 * for the tests. Buying fills the owner's wallet; onboarding has to come before a payout can be
 * created, because it opens the account and records the two destination ids. Steps that the server
 * finishes in its own time are polled against a deadline. The ledger reader goes past the API to
 * the database, so that tests can compare the stored entries with the roll-up. Failures are thrown
 * as exceptions, which end the calling test.
 */
#include "wallet_support_test.hpp"

#include "order_support_test.hpp"

#include <stdexcept>
#include <thread>

namespace tavelo::testing {
namespace {

using namespace std::chrono_literals;

// The defaults go in front so that a test's own value comes after them. Passing --wallet-hold 5
// gives a list with 30 first and 5 later, and the 5 counts.
std::vector<std::string> with_defaults(std::vector<std::string> args) {
  args.insert(args.begin(), {"--payout-step-ms", "50", "--wallet-hold", "30"});
  return args;  // later arguments win
}

std::int64_t first_amount(const nlohmann::json& balance, const char* field) {
  return balance.at(field).at(0).at("amount").get<std::int64_t>();
}

}  // namespace

// Members are initialised in the order they are declared, so the server is up before the two users
// are created against it. The event needs the owner and is therefore made in the body.
wallet_fixture::wallet_fixture(std::vector<std::string> extra_args)
    : server(server_options{with_defaults(std::move(extra_args))}),
      owner(server, "+15550190100"),
      buyer(server, "+15550190101") {
  event_id = owner.create_event("Wallet night", {{"isPaid", true}, {"doorCoverPriceCents", 2500}});
}

void wallet_fixture::onboard() {
  auto opened = owner.post("/api/stripe-connect/accounts", nlohmann::json::object());
  if (opened.status != 200) throw std::runtime_error("open account: " + opened.body);
  // Each pair ties an account's last digits to the member that receives its id. The order matters
  // to tests that name no destination and expect the good account.
  for (auto [last4, slot] : {std::pair{good_last4, &good_account}, std::pair{failing_last4, &failing_account}}) {
    auto added = owner.post("/api/stripe-connect/payouts/external-accounts",
                            {{"object", "bank_account"}, {"bankName", "Local Bank"}, {"last4", std::string(last4)}});
    if (added.status != 201) throw std::runtime_error("add external account: " + added.body);
    *slot = added.json().at("id").get<std::int64_t>();
  }
  // The deadline is real time on the steady clock, apart from the clock that tests move forward on
  // the server.
  for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
    if (owner.get("/api/stripe-connect/accounts/status").json().at("payoutsEnabled") == true) return;
    std::this_thread::sleep_for(20ms);
  }
  throw std::runtime_error("payouts were never enabled");
}

nlohmann::json wallet_fixture::buy(std::int64_t quantity) {
  return buy_tickets(buyer, event_id, {{"quantity", quantity}});
}

std::int64_t wallet_fixture::available() {
  return first_amount(owner.get("/api/stripe-connect/payouts/balance").json(), "available");
}

std::int64_t wallet_fixture::pending() {
  return first_amount(owner.get("/api/stripe-connect/payouts/balance").json(), "pending");
}

void wallet_fixture::wait_for_settled_payouts(std::chrono::seconds limit) {
  for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
    auto balance = owner.get("/api/stripe-connect/payouts/balance").json();
    // With no payout under way this is true at once, so call it after the create requests have
    // been answered.
    if (first_amount(balance, "inTransit") == 0) return;
    std::this_thread::sleep_for(20ms);
  }
  throw std::runtime_error("payouts did not settle");
}

ledger_view read_ledger(const server_process& server, std::int64_t user_id) {
  auto db = store::open_database(server.database_url(), 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  auto conn = (*db)->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  // One snapshot for every figure: the payout worker may move money between two reads.
  if (auto snapshot = (*conn)->begin_read(); !snapshot) throw std::runtime_error(describe(snapshot.error()));
  // Every query here takes the user as its only parameter, $1, and runs on the one connection that
  // holds the snapshot.
  auto rows = [&](std::string_view sql) {
    auto r = (*conn)->query(sql, {user_id});
    if (!r) throw std::runtime_error(describe(r.error()));
    return std::move(*r);
  };
  ledger_view out;
  // GROUP BY returns no row for an account without entries, while the roll-up row has a column for
  // each. Starting from zero gives both maps the same keys.
  for (const char* name : {"sales", "fees", "pending", "available", "in_transit", "paid_out"}) {
    out.entry_sums[name] = 0;
  }
  for (const auto& r :
       rows("SELECT account, SUM(amount_cents) FROM ledger_entries WHERE user_id = $1 GROUP BY account").rows) {
    out.entry_sums[r.text(0)] = r.integer(1);
  }
  auto rollup =
      rows("SELECT sales, fees, pending, available, in_transit, paid_out FROM wallet_balances WHERE user_id = $1");
  if (!rollup.empty()) {
    // Columns are read by position, so this list must keep the order of the SELECT above.
    const char* names[] = {"sales", "fees", "pending", "available", "in_transit", "paid_out"};
    for (std::size_t i = 0; i < 6; ++i) out.rollup[names[i]] = rollup.first().integer(i);
  }
  // Entries of one earning have to cancel out. Entries of 100 and -90 would leave 10 and be
  // counted. Rows without an earning are left out, as GROUP BY would lump them together as one.
  out.unbalanced_earnings = rows(
                                "SELECT COUNT(*) FROM (SELECT earning_id FROM ledger_entries WHERE user_id = $1 AND"
                                " earning_id IS NOT NULL GROUP BY earning_id HAVING SUM(amount_cents) <> 0) AS u")
                                .first()
                                .integer(0);
  out.unbalanced_payouts = rows(
                               "SELECT COUNT(*) FROM (SELECT payout_id FROM ledger_entries WHERE user_id = $1 AND"
                               " payout_id IS NOT NULL GROUP BY payout_id HAVING SUM(amount_cents) <> 0) AS u")
                               .first()
                               .integer(0);
  return out;
}

}  // namespace tavelo::testing
