// Payouts through the real server: one balance can pay out once however many requests race for
// it, a retried request with its Idempotency-Key pays once, and only the owner moves the money.
#include <gtest/gtest.h>

#include <map>

#include "concurrent_requests.hpp"
#include "wallet_support_test.hpp"

namespace tavelo::testing {
namespace {

using namespace std::chrono_literals;

// Sales whose hold has ended, so that their net is available.
std::int64_t fund(wallet_fixture& w, int orders) {
  // Each order is two tickets at the fixture's door price of 2500 cents, so it grosses 5000 cents
  // before fees, and three orders gross 15000. The net is read back from the server instead of
  // being worked out here.
  for (int i = 0; i < orders; ++i) w.buy(2);
  // The fixture starts the server with a wallet hold of 30, so 40 seconds takes the sales past it.
  // The clock has to move before the transfer request, which would otherwise find the money still
  // on hold.
  w.server.advance_clock(40s);
  auto released = w.owner.post("/api/stripe-connect/payouts/transfer", nlohmann::json::object());
  // A gtest ASSERT cannot stand in a function that returns a value, so a failed transfer is thrown
  // and ends the test.
  if (released.status != 200) throw std::runtime_error("transfer: " + released.body);
  return w.available();
}

// Each request asks for the whole balance, so a second success could only come from overdrawing
// it. The answers, the balance, the payout list and the ledger must then all tell of the same
// single payout.
TEST(WalletPayouts, FiftyRequestsForTheWholeBalanceAtOncePayItOutExactlyOnce) {
  wallet_fixture w({});
  w.onboard();
  const std::int64_t balance = fund(w, 3);
  // The server refuses 99 as an amount, as the last test here shows. With a balance under 100 the
  // requests would be turned away as malformed and never compete for the money.
  ASSERT_GE(balance, 100);

  const std::string url = w.server.url("/api/stripe-connect/payouts/create");
  // Read once before the calls start, so that the concurrent calls share plain constants and none
  // of them goes through w.owner.
  const std::string token = w.owner.tokens().access_token;
  auto answers = all_at_once(50, [&](int, http_client& client) {
    return client.post_json(url, {{"amount", balance}}, token);
  });
  int paid = 0;
  for (const auto& a : answers) {
    if (a.status == 201) {
      ++paid;
    } else {
      // Losing the race has to be an ordinary refusal for lack of funds. A server error or a lock
      // failure among the fifty answers fails the test too.
      EXPECT_EQ(a.status, 409) << a.body;
      EXPECT_NE(a.message().find("Insufficient funds"), std::string::npos) << a.body;
    }
  }
  EXPECT_EQ(paid, 1);
  EXPECT_EQ(w.available(), 0) << "never below zero, never left over";
  auto payouts = w.owner.get("/api/stripe-connect/payouts").json();
  ASSERT_EQ(payouts.at("payouts").size(), 1u);
  EXPECT_EQ(payouts.at("payouts").at(0).at("amount"), balance);
  const ledger_view ledger = read_ledger(w.server, w.owner.user_id());
  // Both maps hold the same six account names, so equality compares every account. If the user had
  // no roll-up row the map would be empty and the comparison would fail.
  EXPECT_EQ(ledger.rollup, ledger.entry_sums);
  // The payout keeps moving while the test reads, so the money may sit in either account by now.
  // Only the sum of the two is fixed.
  EXPECT_EQ(ledger.entry_sums.at("in_transit") + ledger.entry_sums.at("paid_out"), balance);
}

TEST(WalletPayouts, ARetryWithTheSameIdempotencyKeyAnswersTheFirstPayoutInsteadOfPayingTwice) {
  wallet_fixture w({});
  w.onboard();
  const std::int64_t balance = fund(w, 4);
  const std::string url = w.server.url("/api/stripe-connect/payouts/create");
  const std::string token = w.owner.tokens().access_token;
  // Goes through the plain client because the request needs its own Idempotency-Key header next to
  // the bearer token.
  auto send = [&](http_client& client, const std::string& key, const nlohmann::json& body) {
    return client.send("POST", url, body.dump(),
                       {"Content-Type: application/json", "Authorization: Bearer " + token, "Idempotency-Key: " + key});
  };

  http_client client;
  auto first = send(client, "withdraw-1", {{"amount", 1000}});
  ASSERT_EQ(first.status, 201) << first.body;
  // The same request in another key order is the same request.
  auto retried = send(client, "withdraw-1", nlohmann::json::parse(R"({ "amount" : 1000 })"));
  EXPECT_EQ(retried.status, 201) << "a replay is the first answer, status included";
  EXPECT_EQ(retried.body, first.body);
  // Anything else under the key is another request: refused, and nothing is paid for it.
  for (const auto& other :
       {nlohmann::json{{"amount", 2000}}, nlohmann::json{{"amount", 1000}, {"destination", w.failing_account}},
        nlohmann::json{{"amount", 1000}, {"destination", w.good_account}}}) {
    auto refused = send(client, "withdraw-1", other);
    // The status is the same 409 as for missing funds, so the message has to name the header to
    // show which rule refused the request.
    EXPECT_EQ(refused.status, 409) << other.dump() << " -> " << refused.body;
    EXPECT_NE(refused.message().find("Idempotency-Key"), std::string::npos) << refused.body;
  }

  // A double click: ten copies of one request at once.
  auto answers = all_at_once(10, [&](int, http_client& c) { return send(c, "withdraw-2", {{"amount", 1500}}); });
  // The answer carries the payout's id, so two payouts made under one key would leave two
  // different bodies in the set.
  std::set<std::string> bodies;
  for (const auto& a : answers) {
    ASSERT_EQ(a.status, 201) << a.body;
    bodies.insert(a.body);
  }
  EXPECT_EQ(bodies.size(), 1u) << "every copy got the first answer";
  // Of all the requests sent, one of 1000 and one of 1500 took money. A replay that paid again, or
  // a refused request that was paid after all, would lower this figure further.
  EXPECT_EQ(w.available(), balance - 1000 - 1500);
  EXPECT_EQ(w.owner.get("/api/stripe-connect/payouts").json().at("payouts").size(), 2u);
}

TEST(WalletPayouts, APayoutMovesThroughTheServiceAndAFailedOneReturnsItsMoney) {
  wallet_fixture w({});
  w.onboard();
  const std::int64_t balance = fund(w, 2);
  auto good = w.owner.post("/api/stripe-connect/payouts/create", {{"amount", 500}});
  ASSERT_EQ(good.status, 201) << good.body;
  EXPECT_EQ(good.json().at("status"), "pending");
  // No destination was given. Onboarding adds the account ending in good_last4 first, and this
  // expects the payout to go there.
  EXPECT_EQ(good.json().at("destination").at("last4"), std::string(good_last4)) << "the default account";
  auto bad = w.owner.post("/api/stripe-connect/payouts/create",
                          {{"amount", 700}, {"destination", std::to_string(w.failing_account)}});
  // The refusing account does not show at creation: the request is accepted like the other one and
  // fails only once the payout is processed.
  ASSERT_EQ(bad.status, 201) << bad.body;
  // Creating a payout takes its amount out of the available balance at once, so the one that is
  // going to fail counts as well: 500 + 700 = 1200.
  EXPECT_EQ(w.available(), balance - 1200);
  w.wait_for_settled_payouts();
  std::map<std::int64_t, nlohmann::json> by_id;
  // Held in a named variable because at() returns a reference into it. Looping straight over the
  // temporary answer could leave the loop reading a destroyed object.
  const auto listed = w.owner.get("/api/stripe-connect/payouts").json();
  for (const auto& p : listed.at("payouts")) {
    by_id[p.at("id").get<std::int64_t>()] = p;
  }
  EXPECT_EQ(by_id.at(good.json().at("id").get<std::int64_t>()).at("status"), "paid");
  const auto failed = by_id.at(bad.json().at("id").get<std::int64_t>());
  EXPECT_EQ(failed.at("status"), "failed");
  EXPECT_FALSE(failed.at("failureMessage").get<std::string>().empty());
  // The 700 of the failed payout is back and the 500 of the paid one stays gone.
  EXPECT_EQ(w.available(), balance - 500);

  // The organiser is told how each payout ended, once, with what it is about.
  std::map<std::int64_t, std::string> told;
  const auto notices = w.owner.get("/api/notifications?limit=50").json();
  for (const auto& n : notices.at("items")) {
    if (n.at("link").at("kind") != "payout") continue;
    EXPECT_EQ(n.at("type"), "payment");
    // emplace reports false when the id is already there, which is how a second notification for
    // the same payout is caught.
    EXPECT_TRUE(told.emplace(n.at("link").at("id").get<std::int64_t>(), n.at("title").get<std::string>()).second)
        << "one notification per payout";
  }
  // A missing notification makes operator[] insert an empty title, so it shows up as a failed
  // comparison and not as an exception.
  EXPECT_EQ(told[good.json().at("id").get<std::int64_t>()], "Payout paid");
  EXPECT_EQ(told[bad.json().at("id").get<std::int64_t>()], "Payout failed");
}

TEST(WalletPayouts, OnlyTheOwnerSeesAndMovesTheMoneyAndBadRequestsSayWhy) {
  wallet_fixture w({});
  const std::int64_t order_id = w.buy(1).at("id").get<std::int64_t>();

  // Before onboarding there is nothing to pay out to.
  auto early = w.owner.post("/api/stripe-connect/payouts/create", {{"amount", 100}});
  EXPECT_EQ(early.status, 409) << early.body;
  EXPECT_NE(early.message().find("Payouts are not enabled"), std::string::npos) << early.body;
  auto status = w.owner.get("/api/stripe-connect/accounts/status").json();
  EXPECT_EQ(status.at("hasAccount"), false);
  w.onboard();
  // The owner needs available money here; the stranger's zero balance and empty lists would prove
  // little if nobody had any.
  fund(w, 1);

  // The buyer is a stranger to the owner's money.
  organiser_api& stranger = w.buyer;
  auto theirs = stranger.get("/api/stripe-connect/payouts/balance").json();
  EXPECT_EQ(theirs.at("available").at(0).at("amount"), 0);
  EXPECT_TRUE(stranger.get("/api/stripe-connect/earnings").json().at("earnings").empty());
  EXPECT_TRUE(stranger.get("/api/stripe-connect/payouts/external-accounts").json().at("data").empty());
  // The stranger gets an account and a card of their own, so that the payout refusals below are
  // about whose account and whose money it is, not about a missing setup.
  ASSERT_EQ(stranger.post("/api/stripe-connect/accounts", nlohmann::json::object()).status, 200);
  auto refund =
      stranger.post("/api/events/" + std::to_string(w.event_id) + "/orders/" + std::to_string(order_id) + "/refund",
                    nlohmann::json::object());
  EXPECT_EQ(refund.status, 404) << refund.body;
  ASSERT_EQ(stranger
                .post("/api/stripe-connect/payouts/external-accounts",
                      {{"object", "card"}, {"brand", "Visa"}, {"last4", "4242"}})
                .status,
            201);
  // Polls up to 200 times with 20 ms between, so for at least 4 seconds before giving up. Without
  // the wait the payouts below could be refused as not enabled, like the owner's early one.
  for (int i = 0; i < 200 && stranger.get("/api/stripe-connect/accounts/status").json().at("payoutsEnabled") != true;
       ++i) {
    std::this_thread::sleep_for(20ms);
  }
  auto to_owner_account =
      stranger.post("/api/stripe-connect/payouts/create", {{"amount", 100}, {"destination", w.good_account}});
  // The stranger has no funds either, yet the answer is 404 and not 409: somebody else's
  // destination is turned down before the balance comes into it.
  EXPECT_EQ(to_owner_account.status, 404) << to_owner_account.body;
  auto unfunded = stranger.post("/api/stripe-connect/payouts/create", {{"amount", 100}});
  EXPECT_EQ(unfunded.status, 409) << unfunded.body;

  struct bad_case {
    nlohmann::json body;
    std::string message_part;
  };
  // In turn: one cent under the minimum, a fraction, a number sent as text, no amount at all, and
  // a destination of the wrong type. The owner is onboarded and funded, so the body alone explains
  // each refusal.
  for (const auto& c : std::vector<bad_case>{{{{"amount", 99}}, "'amount'"},
                                             {{{"amount", 100.5}}, "'amount'"},
                                             {{{"amount", "100"}}, "'amount'"},
                                             {nlohmann::json::object(), "'amount'"},
                                             {{{"amount", 100}, {"destination", true}}, "'destination'"}}) {
    auto answer = w.owner.post("/api/stripe-connect/payouts/create", c.body);
    EXPECT_EQ(answer.status, 400) << c.body.dump() << " -> " << answer.body;
    EXPECT_NE(answer.message().find(c.message_part), std::string::npos) << answer.body;
  }
  // In turn: a last4 of two digits, an unknown kind of account, and a card without the brand that
  // the stranger's accepted card had.
  for (const auto& body : std::vector<nlohmann::json>{{{"object", "bank_account"}, {"bankName", "B"}, {"last4", "12"}},
                                                      {{"object", "crypto"}, {"last4", "1234"}},
                                                      {{"object", "card"}, {"last4", "1234"}}}) {
    EXPECT_EQ(w.owner.post("/api/stripe-connect/payouts/external-accounts", body).status, 400) << body.dump();
  }
  // A limit that is too high is refused, not quietly cut down.
  EXPECT_EQ(w.owner.get("/api/stripe-connect/earnings?limit=101").status, 400);
}

}  // namespace
}  // namespace tavelo::testing
