// Orders through the real server with the local payment service: an order is paid only when the
// service captured its money, every status move is one row of the allowed table, abandoned orders
// give their seats back, and one capture confirmed many times is counted once.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

#include "concurrent_requests.hpp"
#include "order_support_test.hpp"
#include "store/database.hpp"
#include "wallet_support_test.hpp"

namespace tavelo::testing {
namespace {

using namespace std::chrono_literals;

// The server's default time to pay, and a step past it.
constexpr auto payment_timeout = 15min;
// The clock jumps sixteen minutes, so an order is clearly past its deadline and not exactly on it.
constexpr auto past_the_timeout = payment_timeout + 1min;
constexpr std::string_view declined_card = "tok_declined";

// Everything a capture moves, as the owner reads it.
struct money {
  std::int64_t pending = 0;
  std::int64_t available = 0;
  // The number of earnings entries, taken from the pagination total, not an amount of money.
  std::int64_t earnings = 0;
  // In cents and before fees, unlike the balance, which receives the net.
  std::int64_t gross_revenue = 0;
  std::int64_t sales = 0;
  // Counts notifications that link to an order, within the first fifty of the owner's inbox.
  std::int64_t order_notices = 0;
  // Compares all six fields. A field added here joins the comparison by itself, but the positional
  // list in one_sale must grow with it.
  bool operator==(const money&) const = default;
};

// Lets gtest print the amounts when a comparison fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const money& m) {
  return out << "{pending " << m.pending << ", available " << m.available << ", earnings " << m.earnings << ", revenue "
             << m.gross_revenue << ", sales " << m.sales << ", order notices " << m.order_notices << "}";
}

// Gathers four separate reads, not one snapshot, so call it once the payments under test have been
// answered. The balance lists need an entry even for an owner who has sold nothing, because at(0)
// throws on an empty list.
money money_of(organiser_api& owner, std::int64_t event_id) {
  money out;
  const auto balance = owner.get("/api/stripe-connect/payouts/balance").json();
  out.pending = balance.at("pending").at(0).at("amount").get<std::int64_t>();
  out.available = balance.at("available").at(0).at("amount").get<std::int64_t>();
  out.earnings = owner.get("/api/stripe-connect/earnings").json().at("pagination").at("total").get<std::int64_t>();
  const auto revenue =
      owner.get("/api/analytics/events/" + std::to_string(event_id) + "/revenue/timeseries?range=1W").json();
  out.gross_revenue = revenue.at("totals").at("grossRevenue").get<std::int64_t>();
  out.sales = revenue.at("totals").at("transactionCount").get<std::int64_t>();
  const auto notices = owner.get("/api/notifications?limit=50").json();
  for (const auto& n : notices.at("items")) {
    out.order_notices += n.at("link").at("kind") == "order" ? 1 : 0;
  }
  return out;
}

// What an owner reads after exactly one captured order: the net is pending, nothing is available
// yet, and the gross counts as revenue. It holds only if this is the owner's sole sale and
// somebody else bought it, since the last 1 is the owner's notification.
money one_sale(const nlohmann::json& order) {
  const std::int64_t gross = order.at("grossCents").get<std::int64_t>();
  return {order.at("netCents").get<std::int64_t>(), 0, 1, gross, 1, 1};
}

// Takes only the ids from the given JSON and fetches the status afresh, so an order body saved
// before a move can still be used after it.
std::string status_of(organiser_api& who, const nlohmann::json& order) {
  auto read = who.get(order_path(order.at("eventId"), order.at("id")));
  if (read.status != 200) throw std::runtime_error("read order: " + read.body);
  return read.json().at("status").get<std::string>();
}

// Polls until `done` holds: the expiry sweep runs every few seconds.
void wait_until(const std::function<bool()>& done, const std::string& what) {
  // The deadline is thirty seconds of real time on the test's own steady clock; advancing the
  // server's clock does not shorten it.
  for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
    if (done()) return;
    std::this_thread::sleep_for(100ms);
  }
  // FAIL returns from this helper alone. The test that called it is marked failed but carries on
  // with its next line.
  FAIL() << "timed out waiting until " << what;
}

// Reads the payment service's own record, so a test can compare it with what the order claims. A
// reference without a charge gives an empty string, which matches none of the expected statuses.
std::string local_charge_status(const server_process& server, const std::string& reference) {
  auto db = store::open_database(server.database_url(), 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  auto conn = (*db)->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  auto rows = (*conn)->query("SELECT status FROM local_card_charges WHERE reference = $1", {reference});
  if (!rows) throw std::runtime_error(describe(rows.error()));
  return rows->empty() ? "" : rows->first().text(0);
}

// Tries each way of getting an order paid without a capture, then checks that a real capture does
// count. The owner is also the buyer, so the rule is shown to hold for the person who would gain
// from it.
TEST(OrderPayments, NoRouteMakesAnOrderPaidWithoutACapture) {
  server_process server;
  organiser_api owner(server, "+15550180100");
  organiser_api stranger(server, "+15550180101");
  // The owner buys 20 tickets at $100,000 from their own event.
  const auto event = owner.create_event("Capture night", {{"isPaid", true}, {"doorCoverPriceCents", 10'000'000}});
  // The extra status and grossCents are ignored, not refused: the order is still created, pending,
  // at 20 x 10,000,000 = 200,000,000 cents.
  auto placed = owner.post(orders_path(event), {{"quantity", 20}, {"status", "paid"}, {"grossCents", 1}});
  ASSERT_EQ(placed.status, 201) << placed.body;
  const auto order = placed.json();
  EXPECT_EQ(order.at("status"), "pending");
  EXPECT_EQ(order.at("amountCents"), 200'000'000) << "the server sets the amount, not the body";
  EXPECT_EQ(order.at("grossCents"), 200'000'000);
  EXPECT_EQ(order.at("currency"), "usd");
  EXPECT_TRUE(order.at("paymentReference").get<std::string>().starts_with("pay_")) << order.dump();
  EXPECT_GT(parse_iso_ms(order.at("expiresAt")), parse_iso_ms(order.at("createdAt")));
  EXPECT_TRUE(order.at("paidAt").is_null());
  // All fields default to zero, which is the expected reading until a payment is captured.
  const money nothing;
  EXPECT_EQ(money_of(owner, event), nothing) << "placing an order moves no money";

  // Every way that is not a capture leaves it unpaid.
  const std::string pay = order_path(event, order.at("id"), "/pay");
  EXPECT_EQ(owner.post(pay, nlohmann::json::object()).status, 400) << "no card";
  // The card itself would be accepted, so the refusal rests on who is asking. It is 404, as for an
  // order that does not exist.
  EXPECT_EQ(stranger.post(pay, {{"paymentToken", std::string(test_card)}}).status, 404) << "not the buyer's";
  EXPECT_EQ(owner.post(order_path(event, order.at("id"), "/refund"), nlohmann::json::object()).status, 409);
  // Reference and amount match the order, so the refusal cannot come from a mismatch in the
  // message.
  auto webhook = stranger.post(
      "/api/payments/webhook",
      {{"reference", order.at("paymentReference")}, {"status", "captured"}, {"amountCents", order.at("amountCents")}});
  EXPECT_EQ(webhook.status, 503) << "no webhook secret on this server: " << webhook.body;
  EXPECT_EQ(status_of(owner, order), "pending");
  // Releasing pending funds finds nothing to move, so the unpaid order has left nothing there to
  // be transferred.
  EXPECT_EQ(owner.post("/api/stripe-connect/payouts/transfer", nlohmann::json::object()).json().at("released"), 0);
  EXPECT_EQ(money_of(owner, event), nothing);

  // A declined card fails the order for good.
  auto declined = pay_order(owner, order, declined_card);
  EXPECT_EQ(declined.status, 402) << declined.body;
  EXPECT_EQ(status_of(owner, order), "failed");
  // This attempt uses the working test card, so the 409 comes from the order's state and not from
  // the card.
  EXPECT_EQ(pay_order(owner, order).status, 409) << "a failed order is not paid later";
  EXPECT_EQ(money_of(owner, event), nothing);

  // Only the captured payment is a sale.
  auto paid = pay_order(owner, place_order(owner, event, {{"quantity", 2}}));
  ASSERT_EQ(paid.status, 200) << paid.body;
  EXPECT_EQ(paid.json().at("status"), "paid");
  EXPECT_FALSE(paid.json().at("paidAt").is_null());
  money sold = one_sale(paid.json());
  sold.order_notices = 0;  // nobody is told of their own purchase
  EXPECT_EQ(money_of(owner, event), sold);
  // The order's paid status is backed by a captured charge under the same reference at the
  // service.
  EXPECT_EQ(local_charge_status(server, paid.json().at("paymentReference")), "captured");
}

// One row per allowed move: the move through the routes, then what it must have done to the
// order, the owner's money, the tier's seats and the promo code's uses, and the moves it must
// refuse from there.
TEST(OrderPayments, EachAllowedMoveDoesWhatItsRowSays) {
  // The table is built before any server starts, so each move is handed its row's users as
  // arguments and cannot capture them.
  struct cast {
    organiser_api& owner;
    organiser_api& buyer;
    organiser_api& later;  // another buyer, after the move
  };
  struct row {
    // The state the move starts from and the one it must end in. Orders are always placed pending,
    // so a move that starts from paid has to pay first.
    std::string from, to;
    std::function<void(server_process&, cast&, const nlohmann::json& order)> move;
    // True when the owner must end with exactly one sale, false when the balance must end at zero.
    bool credited;
    // True when the move returns both seats, so that the later buyer can take them.
    bool seats_free;
    // Uses of the promo code after the move. A failed or expired order gives its use back (0),
    // while a refunded one keeps it (1).
    std::int64_t promo_uses;
  };
  const std::vector<row> rows = {
      {"pending", "paid",
       [](server_process&, cast& c, const nlohmann::json& order) { ASSERT_EQ(pay_order(c.buyer, order).status, 200); },
       true, false, 1},
      {"pending", "failed",
       [](server_process&, cast& c, const nlohmann::json& order) {
         ASSERT_EQ(pay_order(c.buyer, order, declined_card).status, 402);
       },
       false, true, 0},
      {"pending", "expired",
       [](server_process& server, cast& c, const nlohmann::json& order) {
         server.advance_clock(past_the_timeout);
         // Access tokens live as long as an order waits.
         for (organiser_api* who : {&c.owner, &c.buyer, &c.later}) who->renew();
         // Advancing the clock only makes the order overdue. The sweep does the marking on its own
         // schedule, so the status has to be polled.
         wait_until([&] { return status_of(c.buyer, order) == "expired"; }, "the sweep expires the order");
       },
       false, true, 0},
      {"paid", "refunded",
       [](server_process&, cast& c, const nlohmann::json& order) {
         // The loop only places the order, so this row pays it before the refund that it is about.
         ASSERT_EQ(pay_order(c.buyer, order).status, 200);
         auto refunded = c.owner.post(order_path(order.at("eventId"), order.at("id"), "/refund"), nullptr);
         ASSERT_EQ(refunded.status, 200) << refunded.body;
       },
       false, true, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.from + " -> " + r.to);
    // A server for each row lets the rows reuse the same phone numbers and promo code, and starts
    // the owner's balance at zero, which the comparison with one sale depends on.
    server_process server;
    organiser_api owner(server, "+15550181100");
    organiser_api buyer(server, "+15550181101");
    organiser_api later(server, "+15550181102");
    const auto event = owner.create_event("Moves", {{"isPaid", true}, {"doorCoverPriceCents", 1000}});
    const std::string base = "/api/events/" + std::to_string(event);
    // The order below takes both of the tier's two seats. The later buyer also asks for two, so
    // that request succeeds only if both came back.
    auto tier = owner.post(base + "/pricing/tiers", {{"name", "Floor"}, {"priceCents", 2500}, {"capacity", 2}});
    ASSERT_EQ(tier.status, 201) << tier.body;
    ASSERT_EQ(
        owner.post(base + "/promo-codes", {{"code", "ROW"}, {"discountType", "fixed"}, {"discountValue", 500}}).status,
        201);
    const auto order =
        place_order(buyer, event, {{"tierId", tier.json().at("id")}, {"quantity", 2}, {"promoCode", "ROW"}});
    // A row that starts from paid also sees pending here, because its own move makes the payment.
    ASSERT_EQ(order.at("status"), r.from == "paid" ? "pending" : r.from);

    cast people{owner, buyer, later};
    r.move(server, people, order);
    EXPECT_EQ(status_of(buyer, order), r.to);
    auto after = money_of(owner, event);
    if (r.credited) {
      EXPECT_EQ(after, one_sale(order));
    } else {
      // Only the balance is compared. The refunded row did have a sale first, so its notifications
      // need not be back at zero.
      EXPECT_EQ(after.pending + after.available, 0) << after;
    }
    // This copy is used only in the failure message; the wait below reads the codes again on each
    // poll.
    const auto codes = owner.get(base + "/promo-codes").json();
    wait_until([&] { return owner.get(base + "/promo-codes").json()[0].at("usedCount") == r.promo_uses; },
               "the promo code's uses read " + std::to_string(r.promo_uses) + ": " + codes.dump());
    // Tests the seats by trying to buy them: 201 when the move freed them, 409 when the paid order
    // still holds them.
    auto next = later.post(orders_path(event), {{"tierId", tier.json().at("id")}, {"quantity", 2}});
    EXPECT_EQ(next.status, r.seats_free ? 201 : 409) << next.body;

    if (r.to == "refunded") {
      EXPECT_EQ(local_charge_status(server, order.at("paymentReference")), "refunded") << "given back at the service";
    }
    // From here no route moves the order again.
    EXPECT_EQ(pay_order(buyer, order).status, 409);
    // Paid is left out because refunding a paid order is an allowed move; the other three end
    // states must refuse it.
    if (r.to != "paid") {
      EXPECT_EQ(owner.post(order_path(event, order.at("id"), "/refund"), nullptr).status, 409);
    }
    // Read again after the refusals, to show that a refused request also leaves the status alone.
    EXPECT_EQ(status_of(buyer, order), r.to);
  }
}

// Separates two things that happen after the deadline: the seats can be sold at once, while the
// status and the promo use change only when the sweep gets to them.
TEST(OrderPayments, SeatsHeldByAPendingOrderGoBackOnSaleWhenItsTimeRunsOut) {
  server_process server;
  organiser_api owner(server, "+15550182100");
  organiser_api first(server, "+15550182101");
  organiser_api second(server, "+15550182102");
  const auto event = owner.create_event("Last seats");
  const std::string base = "/api/events/" + std::to_string(event);
  const auto tier =
      owner.post(base + "/pricing/tiers", {{"name", "Balcony"}, {"priceCents", 4000}, {"capacity", 3}}).json().at("id");
  ASSERT_EQ(owner
                .post(base + "/promo-codes",
                      {{"code", "ONCE"}, {"discountType", "fixed"}, {"discountValue", 1000}, {"maxUses", 1}})
                .status,
            201);

  // Takes all three seats and the code's only use, so both are exhausted until this order gives
  // them back.
  const auto held = place_order(first, event, {{"tierId", tier}, {"quantity", 3}, {"promoCode", "ONCE"}});
  auto sold_out = second.post(orders_path(event), {{"tierId", tier}, {"quantity", 1}});
  EXPECT_EQ(sold_out.status, 409) << "a pending order holds its seats: " << sold_out.body;

  server.advance_clock(past_the_timeout);
  // The clock jump outlasts the access tokens as well, so each user needs a new one before the
  // next request.
  first.renew();
  second.renew();
  owner.renew();
  // The seats are free the moment the time runs out, before any sweep.
  const auto taken = place_order(second, event, {{"tierId", tier}, {"quantity", 3}});
  // The sweep may or may not have reached the order by now. Either way the buyer must get 409 and
  // be told that the time to pay is over.
  auto late = pay_order(first, held);
  EXPECT_EQ(late.status, 409) << late.body;
  EXPECT_NE(late.message().find("time to pay"), std::string::npos) << late.body;
  wait_until([&] { return status_of(first, held) == "expired"; }, "the sweep marks the order expired");
  // Polled on its own, so the test does not require the status and the code's use to change at the
  // same moment.
  wait_until([&] { return owner.get(base + "/promo-codes").json()[0].at("usedCount") == 0; },
             "the sweep gives the code's use back");
  ASSERT_EQ(pay_order(second, taken).status, 200);
  // Three and not six: the seats of the expired order are not counted as sold.
  EXPECT_EQ(owner.get(base + "/pricing/tiers").json()[0].at("soldCount"), 3);
  EXPECT_EQ(money_of(owner, event), one_sale(taken)) << "the abandoned order left no money behind";
}

// Sends the same payment twelve times at once. Several requests may be answered with success, so
// the proof of a single capture lies in the owner's money and the ledger, not in the number of
// 200s.
TEST(OrderPayments, ACaptureConfirmedManyTimesAtOnceIsCountedOnce) {
  server_process server;
  organiser_api owner(server, "+15550183100");
  organiser_api buyer(server, "+15550183101");
  const auto event = owner.create_event("Double click", {{"isPaid", true}, {"doorCoverPriceCents", 3000}});
  const auto order = place_order(buyer, event, {{"quantity", 2}});
  const std::string url = server.url(order_path(event, order.at("id"), "/pay"));
  // Copied once before the calls start, so the concurrent requests share a plain string and do not
  // touch the buyer object.
  const std::string token = buyer.tokens().access_token;
  auto answers = all_at_once(12, [&](int, http_client& client) {
    return client.post_json(url, {{"paymentToken", std::string(test_card)}}, token);
  });
  int paid = 0;
  for (const auto& a : answers) {
    if (a.status == 200) {
      ++paid;
      EXPECT_EQ(a.json().at("status"), "paid");
    } else {
      EXPECT_EQ(a.status, 409) << a.body;
      EXPECT_NE(a.message().find("already paid"), std::string::npos) << a.body;
    }
  }
  // More than one 200 is allowed, since each must report the order as paid. None at all would mean
  // that the payment was lost.
  EXPECT_GE(paid, 1);
  // Net and gross are read from the order as it was placed, so they are already fixed before
  // payment: the gross is 2 x 3000 = 6000 cents.
  EXPECT_EQ(money_of(owner, event), one_sale(order));
  const ledger_view ledger = read_ledger(server, owner.user_id());
  EXPECT_EQ(ledger.rollup, ledger.entry_sums);
  // Sales are held in the ledger as a negative sum, hence the sign change. One capture gives
  // -6000; a second one would give -12000.
  EXPECT_EQ(-ledger.entry_sums.at("sales"), order.at("grossCents").get<std::int64_t>());
}

TEST(OrderPayments, TheDemoSellsOnlyCapturedOrdersAndTheirRefundsGoThroughTheService) {
  server_process server({{"--demo"}});
  // This number has to sign in as the user who owns the demo's events. The count below would be
  // zero for anyone else.
  organiser_api organiser(server, "+15550100100");
  auto db = store::open_database(server.database_url(), 1);
  ASSERT_TRUE(db);
  auto conn = (*db)->acquire();
  ASSERT_TRUE(conn);
  // Each query passed in must use $1 for the owner's id, because that is the one parameter bound
  // here.
  auto count = [&](std::string_view sql) {
    auto rows = (*conn)->query(sql, {organiser.user_id()});
    if (!rows) throw std::runtime_error(describe(rows.error()));
    return rows->first().integer(0);
  };
  // Starts with a space and ends inside the WHERE clause, so callers put a SELECT list in front
  // and can add AND or ORDER BY behind.
  constexpr std::string_view of_organiser = " FROM orders o JOIN events e ON e.id = o.event_id WHERE e.owner_id = $1";
  // Without this, the next check would pass on an empty demo, since it expects a count of zero.
  EXPECT_GT(count(std::string("SELECT COUNT(*)") + std::string(of_organiser)), 0);
  // Counts the orders that break the rule: not paid, no capture time, or no captured charge with
  // the same reference and an amount equal to the order's gross.
  EXPECT_EQ(count(std::string("SELECT COUNT(*)") + std::string(of_organiser) +
                  " AND (o.status <> 'paid' OR o.captured_at IS NULL OR NOT EXISTS (SELECT 1 FROM local_card_charges c"
                  " WHERE c.reference = o.payment_reference AND c.status = 'captured' AND c.amount_cents ="
                  " o.gross_cents))"),
            0)
      << "every seeded order is paid, and its capture is on the local service's record";
  const ledger_view ledger = read_ledger(server, organiser.user_id());
  EXPECT_EQ(ledger.rollup, ledger.entry_sums);
  EXPECT_EQ(ledger.unbalanced_earnings, 0);

  // Ordering by id makes the test refund the same order for the same data. The columns are order
  // id, event id and reference, so the path below takes column 1 before column 0.
  auto picked = (*conn)->query(std::string("SELECT o.id, o.event_id, o.payment_reference") + std::string(of_organiser) +
                                   " ORDER BY o.id LIMIT 1",
                               {organiser.user_id()});
  ASSERT_TRUE(picked && !picked->empty());
  const auto& row = picked->first();
  auto refunded = organiser.post(order_path(row.integer(1), row.integer(0), "/refund"), nullptr);
  ASSERT_EQ(refunded.status, 200) << refunded.body;
  EXPECT_EQ(local_charge_status(server, row.text(2)), "refunded");
  // Read again after the refund, which must change the rollup and the entries by the same amounts.
  const ledger_view after = read_ledger(server, organiser.user_id());
  EXPECT_EQ(after.rollup, after.entry_sums);
}

// Creating and paying an order honour the Idempotency-Key as payouts do: a retry is answered with
// the first answer, status and body, and the key with any other request is refused.
TEST(OrderIdempotency, OneKeyIsOneRequest) {
  // Pruning is set to run often, because the last step waits for it and gives up after thirty
  // seconds.
  server_process server({{"--prune-every", "1"}});
  organiser_api owner(server, "+15550184100");
  organiser_api buyer(server, "+15550184101");
  const auto event = owner.create_event("Retries", {{"isPaid", true}, {"doorCoverPriceCents", 2000}});
  const auto other_event = owner.create_event("Elsewhere", {{"isPaid", true}, {"doorCoverPriceCents", 2000}});
  http_client client;
  // Builds the request by hand to add the key header. The token is fetched on each call, so
  // requests sent after the renewal below carry the new one.
  auto send = [&](const std::string& path, const std::string& key, const nlohmann::json& body) {
    return client.send("POST", server.url(path), body.dump(),
                       {"Content-Type: application/json", "Authorization: Bearer " + buyer.tokens().access_token,
                        "Idempotency-Key: " + key});
  };

  auto first = send(orders_path(event), "order-1", {{"quantity", 2}});
  ASSERT_EQ(first.status, 201) << first.body;
  auto again = send(orders_path(event), "order-1", {{"quantity", 2}});
  EXPECT_EQ(again.status, 201);
  // The whole body is compared, order id included, so a second order with equal contents would not
  // pass.
  EXPECT_EQ(again.body, first.body) << "the first answer, not a second order";
  // One variation changes only the body and the other only the event in the path. Both are
  // refused, so the key is tied to path and body together.
  for (const auto& [path, body] : std::vector<std::pair<std::string, nlohmann::json>>{
           {orders_path(event), {{"quantity", 3}}}, {orders_path(other_event), {{"quantity", 2}}}}) {
    auto refused = send(path, "order-1", body);
    EXPECT_EQ(refused.status, 409) << path << " " << body.dump() << " -> " << refused.body;
  }
  // Ten copies of one new request at once place one order.
  auto copies = all_at_once(10, [&](int, http_client& c) {
    // Each call uses the client it is handed, because the send helper shares a single one between
    // its calls.
    return c.send("POST", server.url(orders_path(event)), R"({"quantity":1})",
                  {"Content-Type: application/json", "Authorization: Bearer " + buyer.tokens().access_token,
                   "Idempotency-Key: order-2"});
  });
  // A set keeps one copy of equal bodies. Ten orders would differ in their ids, so a size of 1
  // means that all ten answers describe the same order.
  std::set<std::string> bodies;
  for (const auto& c : copies) {
    EXPECT_EQ(c.status, 201) << c.body;
    bodies.insert(c.body);
  }
  EXPECT_EQ(bodies.size(), 1u);

  // A declined payment is an answer too: its retry gets the same refusal, and another card under
  // the same key is another request.
  const std::string pay = order_path(event, first.json().at("id"), "/pay");
  auto declined = send(pay, "pay-1", {{"paymentToken", std::string(declined_card)}});
  EXPECT_EQ(declined.status, 402) << declined.body;
  auto replayed = send(pay, "pay-1", {{"paymentToken", std::string(declined_card)}});
  EXPECT_EQ(replayed.status, 402);
  EXPECT_EQ(replayed.body, declined.body);
  EXPECT_EQ(send(pay, "pay-1", {{"paymentToken", std::string(test_card)}}).status, 409);
  // The id comes from the one body that the ten copies share, which gives an unpaid order separate
  // from the one just declined.
  const std::string pay_second = order_path(event, nlohmann::json::parse(*bodies.begin()).at("id"), "/pay");
  auto captured = send(pay_second, "pay-2", {{"paymentToken", std::string(test_card)}});
  ASSERT_EQ(captured.status, 200) << captured.body;
  // Paying a paid order again is otherwise a 409, so getting the first body back shows that the
  // key was answered from its stored result.
  EXPECT_EQ(send(pay_second, "pay-2", {{"paymentToken", std::string(test_card)}}).body, captured.body);
  EXPECT_EQ(money_of(owner, event).sales, 1) << "two orders placed, one paid";

  // Keys are kept for a month; after that one names a new request again.
  server.advance_clock(std::chrono::days(31));
  // A month outlives the access token, and without a new one the polling below could not reach a
  // 201.
  buyer.renew();
  wait_until(
      [&] {
        // The same key with quantity 3 was refused with 409 earlier, so 201 can appear only once
        // the key is forgotten. The refused polls place nothing, and the wait stops at the first
        // success.
        return send(orders_path(event), "order-1", {{"quantity", 3}}).status == 201;
      },
      "the pruning forgets the month-old key");
}

}  // namespace
}  // namespace tavelo::testing
