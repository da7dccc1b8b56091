// The wallet's ledger through the real server: after a random run of sales, refunds, ended holds,
// payouts and failed payouts, every balance is the sum of its entries and matches what happened.
#include <gtest/gtest.h>

#include <random>

#include "calendar/civil_time.hpp"

#include "order_support_test.hpp"
#include "wallet_support_test.hpp"

namespace tavelo::testing {
namespace {

using namespace std::chrono_literals;

// Three tests drive the server over HTTP through a fixture of their own and move its clock forward
// instead of waiting for holds to end. The first plays a random mix of steps and keeps its own
// tally, which it compares at the end with the ledger, the earnings and the payouts. The other two
// fix exact timings: when held money becomes available, and which balance a refund reduces. After
// moving the clock they post a transfer request before reading balances, because the release of
// ended holds needs a trigger.
struct expected_money {
  std::int64_t gross = 0;
  std::int64_t fees = 0;
};

TEST(WalletLedger, RandomSalesRefundsHoldsAndPayoutsKeepEveryBalanceTheSumOfItsEntries) {
  wallet_fixture w({});
  w.onboard();
  // The fixed seed repeats the same choice of steps from run to run with a given standard library.
  // Amounts derived from the live balance can still differ, since the background step runs on its
  // own time.
  std::mt19937 random(19);
  auto roll = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };

  expected_money expected;
  std::vector<nlohmann::json> paid_orders;
  int payouts_made = 0, payouts_refused = 0, refunds = 0;
  for (int step = 0; step < 70; ++step) {
    // Of ten equally likely rolls, four buy, one refunds, one moves the clock and the remaining
    // four (6 to 9) ask for a payout.
    switch (roll(0, 9)) {
      case 0:
      case 1:
      case 2:
      case 3: {
        auto order = w.buy(roll(1, 3));
        expected.gross += order.at("grossCents").get<std::int64_t>();
        expected.fees += order.at("feeCents").get<std::int64_t>();
        paid_orders.push_back(order);
        break;
      }
      case 4: {
        // With no order left the range would be 0 to -1, which the distribution does not allow, so
        // the step does nothing.
        if (paid_orders.empty()) break;
        const auto i = static_cast<std::size_t>(roll(0, static_cast<int>(paid_orders.size()) - 1));
        const auto order = paid_orders[i];
        // Once removed, the order cannot be picked by a later refund step, where the first request
        // is expected to succeed. It was copied above because erasing invalidates references into
        // the vector.
        paid_orders.erase(paid_orders.begin() + static_cast<std::ptrdiff_t>(i));
        const std::string path = "/api/events/" + std::to_string(w.event_id) + "/orders/" +
                                 std::to_string(order.at("id").get<std::int64_t>()) + "/refund";
        auto refunded = w.owner.post(path, nlohmann::json::object());
        ASSERT_EQ(refunded.status, 200) << refunded.body;
        // The repeat must change nothing: the tally below is reduced once, so a second deduction
        // would show up in the final balances.
        auto again = w.owner.post(path, nlohmann::json::object());
        EXPECT_EQ(again.status, 409) << "a second refund of the same order: " << again.body;
        expected.gross -= order.at("grossCents").get<std::int64_t>();
        expected.fees -= order.at("feeCents").get<std::int64_t>();
        ++refunds;
        break;
      }
      case 5:
        // The hold (30 s) ends; the background step or a transfer request releases it.
        w.server.advance_clock(40s);
        // Half of these steps ask for the release and half leave it to the background step, so
        // both routes get exercised.
        if (roll(0, 1) == 0) {
          ASSERT_EQ(w.owner.post("/api/stripe-connect/payouts/transfer", nlohmann::json::object()).status, 200);
        }
        break;
      default: {
        const auto balance = w.owner.get("/api/stripe-connect/payouts/balance").json();
        auto cents = [&](const char* field) { return balance.at(field).at(0).at("amount").get<std::int64_t>(); };
        const std::int64_t available = cents("available");
        // Now and then more than the balance could reach even if every hold ended and every payout in
        // transit failed meanwhile (the background step may do both), which must be refused whole.
        const std::int64_t beyond = available + cents("pending") + cents("inTransit");
        // One request in five is too large on purpose; the others ask for 100 to 3100 cents. With
        // 2000 available, 1500 pending and 500 in transit, beyond is 4000: an amount of 1800 must
        // succeed, 4001 to 4500 must be refused, and 3000 may go either way.
        const std::int64_t amount = roll(0, 4) == 0 ? beyond + roll(1, 500) : roll(100, 100 + 3000);
        const bool to_failing = roll(0, 3) == 0;
        auto made =
            w.owner.post("/api/stripe-connect/payouts/create",
                         {{"amount", amount}, {"destination", to_failing ? w.failing_account : w.good_account}});
        if (amount <= available) {  // the balance only grows behind the test's back
          ASSERT_EQ(made.status, 201) << made.body;
          ++payouts_made;
        } else if (amount > beyond) {
          ASSERT_EQ(made.status, 409) << made.body;
          EXPECT_NE(made.message().find("Insufficient funds"), std::string::npos) << made.body;
          ++payouts_refused;
        } else {
          // Whether this amount fits depends on what the background step released or returned
          // between the balance read and this request, so both answers are right and only a
          // success is counted.
          ASSERT_TRUE(made.status == 201 || made.status == 409) << made.body;
          payouts_made += made.status == 201 ? 1 : 0;
        }
        break;
      }
    }
  }
  // The order matters: the last holds end, the request releases them, and the wait lets payouts
  // settle. Otherwise the checks below for nothing pending and nothing in transit could fail.
  w.server.advance_clock(40s);
  ASSERT_EQ(w.owner.post("/api/stripe-connect/payouts/transfer", nlohmann::json::object()).status, 200);
  w.wait_for_settled_payouts();
  // These lower bounds keep the run from passing without having exercised payouts, refusals and
  // refunds.
  EXPECT_GT(payouts_made, 3);
  EXPECT_GT(payouts_refused, 0);
  EXPECT_GT(refunds, 2);

  const ledger_view ledger = read_ledger(w.server, w.owner.user_id());
  EXPECT_EQ(ledger.rollup, ledger.entry_sums) << "the roll-up drifted from the entries";
  std::int64_t all = 0;
  for (const auto& [name, sum] : ledger.entry_sums) all += sum;
  EXPECT_EQ(all, 0) << "the entries do not balance";
  // A grand total of zero could hide errors that cancel each other out, so these two counts must
  // be zero as well.
  EXPECT_EQ(ledger.unbalanced_earnings, 0);
  EXPECT_EQ(ledger.unbalanced_payouts, 0);

  // The balances as the organiser reads them against what the run did.
  auto earnings = w.owner.get("/api/stripe-connect/earnings?page=1&limit=100").json();
  EXPECT_EQ(earnings.at("summary").at("totalGross"), expected.gross);
  EXPECT_EQ(earnings.at("summary").at("totalPlatformFees"), expected.fees);
  std::int64_t still_pending = 0;
  for (const auto& e : earnings.at("earnings")) {
    if (e.at("status") == "pending") still_pending += e.at("netAmount").get<std::int64_t>();
  }
  EXPECT_EQ(still_pending, 0) << "every hold had ended";
  // A step makes at most one payout and there are 70 steps, so one page of 100 holds all the run's
  // payouts and the sums below are complete.
  auto payouts = w.owner.get("/api/stripe-connect/payouts?page=1&limit=100").json();
  std::int64_t paid = 0, failed = 0;
  for (const auto& p : payouts.at("payouts")) {
    if (p.at("status") == "paid") paid += p.at("amount").get<std::int64_t>();
    if (p.at("status") == "failed") failed += p.at("amount").get<std::int64_t>();
    EXPECT_TRUE(p.at("status") == "paid" || p.at("status") == "failed") << p.dump();
    // This checks both directions: a payout to the failing account must fail, and one to another
    // account must not.
    EXPECT_EQ(p.at("status") == "failed", p.at("destination").at("last4") == std::string(failing_last4)) << p.dump();
  }
  EXPECT_GT(failed, 0) << "the run sent some payouts to the failing account";
  EXPECT_EQ(ledger.entry_sums.at("paid_out"), paid);
  EXPECT_EQ(ledger.entry_sums.at("in_transit"), 0);
  // Failed payouts do not appear in the formula because their money returns. With gross 10000,
  // fees 1000, 3000 paid and 2000 failed, 6000 must be available.
  EXPECT_EQ(w.available(), expected.gross - expected.fees - paid) << "failed payouts came back to available";
  EXPECT_EQ(w.pending(), 0);
}

TEST(WalletLedger, ASaleIsHeldUntilItsEventEndsPlusTheHoldAndARefundTakesItBackFromWhereItIs) {
  wallet_fixture w({"--wallet-hold", "60"});
  // An event that has not ended: its money stays held whatever the clock does here.
  const std::int64_t ending = w.owner.create_event("Ends soon", {{"isPaid", true},
                                                                 {"doorCoverPriceCents", 4000},
                                                                 {"startDate", "2030-06-01T19:00:00.000Z"},
                                                                 {"endDate", "2030-06-02T02:00:00.000Z"}});
  const auto held = buy_tickets(w.buyer, ending, {{"quantity", 1}});
  auto open_ended = w.buy(2);

  // This is past the 60 s hold, so only the event's end can still keep money pending.
  w.server.advance_clock(90s);
  ASSERT_EQ(w.owner.post("/api/stripe-connect/payouts/transfer", nlohmann::json::object()).status, 200);
  EXPECT_EQ(w.available(), open_ended.at("netCents").get<std::int64_t>()) << "only the sale without an end is free";
  EXPECT_EQ(w.pending(), held.at("netCents").get<std::int64_t>()) << "the event has not ended";

  // One refund meets pending money and the other available money. The two balances are checked
  // separately afterwards, since taking a refund from the wrong one could still leave their total
  // at zero.
  for (auto [order, event] : {std::pair{held, ending}, std::pair{open_ended, w.event_id}}) {
    auto refunded = w.owner.post("/api/events/" + std::to_string(event) + "/orders/" +
                                     std::to_string(order.at("id").get<std::int64_t>()) + "/refund",
                                 nlohmann::json::object());
    ASSERT_EQ(refunded.status, 200) << refunded.body;
  }
  EXPECT_EQ(w.available(), 0);
  EXPECT_EQ(w.pending(), 0);
  auto earnings = w.owner.get("/api/stripe-connect/earnings").json();
  // Refunded sales stay listed with a changed status, while the summary no longer counts them.
  ASSERT_EQ(earnings.at("earnings").size(), 2u);
  for (const auto& e : earnings.at("earnings")) EXPECT_EQ(e.at("status"), "refunded");
  EXPECT_EQ(earnings.at("summary").at("totalGross"), 0);
  const ledger_view ledger = read_ledger(w.server, w.owner.user_id());
  EXPECT_EQ(ledger.rollup, ledger.entry_sums);
}

// Two orders cover both sides of the rule: the first is paid before the end recorded when it was
// placed, the second after its event's end.
TEST(WalletLedger, TheHoldCountsFromTheLaterOfTheSaleAndTheEndAsItStoodAtTheSale) {
  constexpr auto hold = 60s;
  wallet_fixture w({"--wallet-hold", "60"});
  // Tracks how far the server's clock has been moved. Every move in this test must go through
  // advance below, or server_now would lag behind the server and the event times built from it
  // would be wrong.
  std::chrono::milliseconds advanced{0};
  auto server_now = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch() +
                                                                 advanced)
        .count();
  };
  auto advance = [&](std::chrono::milliseconds by) {
    w.server.advance_clock(by);
    advanced += by;
  };
  // A failed assertion here returns from the lambda only; the test itself carries on.
  auto release = [&] {
    ASSERT_EQ(w.owner.post("/api/stripe-connect/payouts/transfer", nlohmann::json::object()).status, 200);
  };
  constexpr std::int64_t minute_ms = 60'000;
  const std::int64_t end_then = server_now() + 10 * minute_ms;
  const auto tonight = w.owner.create_event("Tonight", {{"isPaid", true},
                                                        {"doorCoverPriceCents", 3000},
                                                        {"startDate", calendar::iso_utc(server_now() - 60 * minute_ms)},
                                                        {"endDate", calendar::iso_utc(end_then)}});
  // Placed but not yet paid. This has to come before the event is moved, because afterwards new
  // orders are refused.
  const auto placed = place_order(w.buyer, tonight);

  // The organiser moves the event a day into the past: it sells no more...
  const std::int64_t day_ms = 24 * 60 * minute_ms;
  auto moved = w.owner.patch("/api/events/" + std::to_string(tonight),
                             {{"startDate", calendar::iso_utc(server_now() - day_ms - 60 * minute_ms)},
                              {"endDate", calendar::iso_utc(server_now() - day_ms)}});
  ASSERT_EQ(moved.status, 200) << moved.body;
  auto after_the_end = w.buyer.post(orders_path(tonight), {{"quantity", 1}});
  EXPECT_EQ(after_the_end.status, 409) << after_the_end.body;
  EXPECT_NE(after_the_end.message().find("ended"), std::string::npos) << after_the_end.body;
  // ...and the order placed before is held from the end as it stood then, not from the new one.
  auto paid = pay_order(w.buyer, placed);
  ASSERT_EQ(paid.status, 200) << paid.body;
  const std::int64_t net = paid.json().at("netCents").get<std::int64_t>();
  // Now 90 s after the payment, a 60 s hold counted from the payment or from the moved end would
  // be over. The original end is still about eight and a half minutes away, so the money must
  // remain pending.
  advance(hold + 30s);
  release();
  EXPECT_EQ(w.available(), 0) << "the hold counts from the end as it stood at the sale";
  EXPECT_EQ(w.pending(), net);
  // The remaining time is worked out before the clock moves: about 510 s to the original end, plus
  // the 60 s hold and 1 s to spare.
  advance(std::chrono::milliseconds(end_then - server_now()) + hold + 1s);
  release();
  EXPECT_EQ(w.available(), net);

  // An order paid after its event ended is held from the payment, the later of the two.
  w.owner.renew();
  w.buyer.renew();
  const auto closing = w.owner.create_event("Closing", {{"isPaid", true},
                                                        {"doorCoverPriceCents", 2000},
                                                        {"startDate", calendar::iso_utc(server_now() - minute_ms)},
                                                        {"endDate", calendar::iso_utc(server_now() + 2 * minute_ms)}});
  const auto last_minute = place_order(w.buyer, closing);
  // The event ends after two minutes, so this payment comes about a minute late. An order placed
  // before the end can still be paid.
  advance(3min);
  auto paid_late = pay_order(w.buyer, last_minute);
  ASSERT_EQ(paid_late.status, 200) << paid_late.body;
  // It is now 30 s after the payment but about 90 s after the end. A hold counted from the end
  // would already have released the money, so an unchanged balance tells the two apart.
  advance(hold / 2);
  release();
  EXPECT_EQ(w.available(), net) << "held from the payment, not from the end before it";
  // This brings the time since payment to 90 s, past the hold, and the second order's net amount
  // joins the first.
  advance(hold);
  release();
  EXPECT_EQ(w.available(), net + paid_late.json().at("netCents").get<std::int64_t>());
}

}  // namespace
}  // namespace tavelo::testing
