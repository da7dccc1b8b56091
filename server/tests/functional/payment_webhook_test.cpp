// Orders paid through a hosted payment service (a fake one on loopback): the service takes the
// card, and only its webhook, checked by the shared secret, confirms the capture, once however
// often it is delivered. A capture that arrives too late and every refund go back through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "concurrent_requests.hpp"
#include "core/secrets.hpp"
#include "fake_payment_service.hpp"
#include "order_support_test.hpp"
#include "wallet_support_test.hpp"

namespace tavelo::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view webhook_path = "/api/payments/webhook";

// A server paying through the fake service, with the credential and the webhook secret in files.
struct hosted_payments {
  // Members are built in declaration order, which this list relies on: arguments() runs while the
  // server is being initialised and already needs dir, both secrets and the service's address. The
  // two callers sign in last, once the server exists.
  hosted_payments()
      : dir(std::filesystem::temp_directory_path() / ("tavelo-payments-" + random_hex(8))),
        secret("whsec-" + random_hex(16)),
        credential("sk-" + random_hex(16)),
        server(server_options{arguments()}),
        owner(server, "+15550185100"),
        buyer(server, "+15550185101") {
    // At 4500 cents a head, the two places bought by processing_order() come to the 9000 cents
    // checked below.
    event_id = owner.create_event("Hosted night", {{"isPaid", true}, {"doorCoverPriceCents", 4500}});
  }
  ~hosted_payments() { std::filesystem::remove_all(dir); }

  // Each temporary stream closes at the end of its statement, so both files are complete before
  // the server process starts. They end in a newline, yet the tests send and expect the bare
  // values, so the newline is not part of either one.
  std::vector<std::string> arguments() {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "secret") << secret << "\n";
    std::ofstream(dir / "credential") << credential << "\n";
    return {"--payment-provider",
            "http",
            "--payment-provider-url",
            service.url(),
            "--payment-provider-token-file",
            (dir / "credential").string(),
            "--payment-webhook-secret-file",
            (dir / "secret").string()};
  }

  // An empty with_secret leaves the header out altogether instead of sending it blank. The client
  // is a parameter so that parallel deliveries can each use their own.
  http_answer report(http_client& client, const nlohmann::json& body, const std::string& with_secret) {
    std::vector<std::string> headers = {"Content-Type: application/json"};
    if (!with_secret.empty()) headers.push_back("X-Tavelo-Webhook-Secret: " + with_secret);
    return client.send("POST", server.url(std::string(webhook_path)), body.dump(), headers);
  }
  // Builds a matching report from the order's own reference and amount, signed with the right
  // secret, so any refusal comes from the state of the order.
  http_answer captured(http_client& client, const nlohmann::json& order) {
    return report(
        client,
        {{"reference", order.at("paymentReference")}, {"status", "captured"}, {"amountCents", order.at("amountCents")}},
        secret);
  }
  // A placed order handed to the service, which is now processing it.
  nlohmann::json processing_order() {
    // Throws where a test would assert, because gtest's fatal assertions work only in functions
    // returning void. A 202 means the charge was taken for processing, so the order returned here
    // still awaits its webhook.
    auto order = place_order(buyer, event_id, {{"quantity", 2}});
    auto paid = pay_order(buyer, order, "tok_hosted_card");
    if (paid.status != 202) throw std::runtime_error("pay: " + std::to_string(paid.status) + paid.body);
    return order;
  }
  // Adds pending and available money, so the checks hold whichever of the two a capture lands in.
  // Only the first entry of each list is read.
  std::int64_t credited() {
    auto balance = owner.get("/api/stripe-connect/payouts/balance").json();
    return balance.at("pending").at(0).at("amount").get<std::int64_t>() +
           balance.at("available").at(0).at("amount").get<std::int64_t>();
  }
  std::string status_of(const nlohmann::json& order) {
    return buyer.get(order_path(event_id, order.at("id"))).json().at("status").get<std::string>();
  }

  std::filesystem::path dir;
  std::string secret;
  std::string credential;
  // Declared ahead of the server because its address goes into the server's arguments; destruction
  // in reverse order also keeps it up until the server is gone.
  fake_payment_service service;
  server_process server;
  organiser_api owner;
  organiser_api buyer;
  std::int64_t event_id = 0;
};

// Follows one order from charge to capture, repeats its report in sequence, then delivers a second
// order's report in parallel. Totals at the end cover both orders, so a duplicate that slipped
// through either way would show in them.
TEST(PaymentWebhook, ACaptureReportedAgainOrManyTimesAtOnceIsCountedOnce) {
  hosted_payments h;
  const auto order = h.processing_order();
  const auto charges = h.service.calls_to("/charges");
  ASSERT_EQ(charges.size(), 1u);
  // The order's payment reference doubles as the idempotency key, and the webhook later names the
  // order by that same reference.
  EXPECT_EQ(charges[0].idempotency_key, order.at("paymentReference"));
  EXPECT_EQ(charges[0].authorization, "Bearer " + h.credential);
  EXPECT_EQ(charges[0].body.at("amountCents"), 9000) << "the amount the server fixed";
  EXPECT_EQ(charges[0].body.at("paymentToken"), "tok_hosted_card");
  EXPECT_EQ(h.status_of(order), "pending");
  EXPECT_EQ(h.credited(), 0) << "taken for processing is not captured";

  http_client client;
  auto first = h.captured(client, order);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json().at("recorded"), true);
  EXPECT_EQ(h.status_of(order), "paid");
  // A repeat is still answered 200, with recorded false, so the sender sees a successful delivery
  // while nothing is counted again.
  auto replay = h.captured(client, order);
  ASSERT_EQ(replay.status, 200) << replay.body;
  EXPECT_EQ(replay.json().at("recorded"), false);

  // A second order's report delivered ten times at once.
  const auto second = h.processing_order();
  // All ten deliveries must succeed, but exactly one may say it recorded the capture; which one
  // wins is left open.
  auto deliveries = all_at_once(10, [&](int, http_client& c) { return h.captured(c, second); });
  int recorded = 0;
  for (const auto& d : deliveries) {
    ASSERT_EQ(d.status, 200) << d.body;
    recorded += d.json().at("recorded") == true ? 1 : 0;
  }
  EXPECT_EQ(recorded, 1);
  // One credit per order: twelve successful reports were sent, yet the balance holds just two net
  // amounts and the earnings list two rows.
  EXPECT_EQ(h.credited(), order.at("netCents").get<std::int64_t>() + second.at("netCents").get<std::int64_t>());
  EXPECT_EQ(h.owner.get("/api/stripe-connect/earnings").json().at("pagination").at("total"), 2);
  const ledger_view ledger = read_ledger(h.server, h.owner.user_id());
  // Compares the owner's two ledger figures, so a delivery that moved one without the other would
  // fail here.
  EXPECT_EQ(ledger.rollup, ledger.entry_sums);
}

// Sends a table of bad reports against one pending order. Since each must leave it untouched, the
// rows can share the order, and a single check of status and balance after the loop covers them
// all.
TEST(PaymentWebhook, AReportWithoutTheRightSecretOrFiguresChangesNothing) {
  hosted_payments h;
  const auto order = h.processing_order();
  const nlohmann::json capture = {
      {"reference", order.at("paymentReference")}, {"status", "captured"}, {"amountCents", order.at("amountCents")}};
  // One row of the table: what labels a failure message, and an empty secret means the header is
  // not sent.
  struct refusal {
    std::string what;
    nlohmann::json body;
    std::string secret;
    long status;
  };
  // Each copy differs from a valid capture in one field, so the status returned can be put down to
  // that field alone.
  nlohmann::json other_amount = capture, unknown = capture, bad_status = capture;
  other_amount["amountCents"] = 1;
  unknown["reference"] = "pay_" + std::string(32, '0');
  bad_status["status"] = "paid";
  // The rows one character longer and one shorter than the real secret would pass a comparison
  // that looked only at the common prefix. The last three carry the right secret, so they get past
  // that check and fail on their contents.
  for (const auto& c : std::vector<refusal>{
           {"no secret", capture, "", 401},
           {"wrong secret", capture, "whsec-guess", 401},
           {"the secret and more", capture, h.secret + "x", 401},
           {"a prefix of the secret", capture, h.secret.substr(0, h.secret.size() - 1), 401},
           {"another amount", other_amount, h.secret, 409},
           {"an unknown reference", unknown, h.secret, 404},
           {"an unknown status", bad_status, h.secret, 400},
       }) {
    http_client client;
    auto answer = h.report(client, c.body, c.secret);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
  }
  EXPECT_EQ(h.status_of(order), "pending");
  EXPECT_EQ(h.credited(), 0);
  EXPECT_EQ(h.server.log().find(h.secret), std::string::npos) << "the secret is never logged";
}

// Runs several cases on one server, in an order that matters: the service's list of refund calls
// keeps growing, and the balance is back at zero before each case that checks it.
TEST(PaymentWebhook, ALateCaptureAndEveryRefundGoBackThroughTheService) {
  hosted_payments h;
  // The service's word arrives after the order stopped waiting: the money goes back.
  const auto late = h.processing_order();
  // Two hours take the order past its wait for payment. Both callers sign in again because the
  // jump also outdates their access tokens.
  h.server.advance_clock(2h);
  h.owner.renew();
  h.buyer.renew();
  http_client client;
  auto too_late = h.captured(client, late);
  // The late report is itself answered 200: it was handled, by expiring the order and sending the
  // money back, and no credit reaches the owner.
  ASSERT_EQ(too_late.status, 200) << too_late.body;
  EXPECT_EQ(too_late.json().at("status"), "expired");
  EXPECT_EQ(too_late.json().at("refunded"), true);
  auto refunds = h.service.calls_to("/refunds");
  ASSERT_EQ(refunds.size(), 1u);
  EXPECT_EQ(refunds[0].body.at("reference"), late.at("paymentReference"));
  EXPECT_EQ(refunds[0].body.at("amountCents"), late.at("amountCents"));
  EXPECT_EQ(h.credited(), 0);

  // A refund the service does not take leaves the order paid and its money where it was.
  const auto order = h.processing_order();
  ASSERT_EQ(h.captured(client, order).status, 200);
  const std::int64_t net = order.at("netCents").get<std::int64_t>();
  const std::string refund = order_path(h.event_id, order.at("id"), "/refund");
  // The service's 500 reaches the owner as a 502. The answer is set back to 200 below, before the
  // same refund is asked for again.
  h.service.answer_with("/refunds", 500);
  auto refused = h.owner.post(refund, nullptr);
  EXPECT_EQ(refused.status, 502) << refused.body;
  EXPECT_EQ(h.status_of(order), "paid");
  EXPECT_EQ(h.credited(), net);
  h.service.answer_with("/refunds", 200);
  auto refunded = h.owner.post(refund, nullptr);
  ASSERT_EQ(refunded.status, 200) << refunded.body;
  EXPECT_EQ(h.status_of(order), "refunded");
  EXPECT_EQ(h.credited(), 0);
  refunds = h.service.calls_to("/refunds");
  // Three calls: the late capture's refund at index 0, the refused attempt at 1 and its retry at
  // 2. Matching keys on the last two let the service recognise a repeat and not pay out twice.
  ASSERT_EQ(refunds.size(), 3u);
  EXPECT_EQ(refunds[1].idempotency_key, refunds[2].idempotency_key) << "the retry is the same refund";

  // A declined card fails the order; a service that does not answer leaves it payable.
  h.service.answer_with("/charges", 402);
  const auto declined = place_order(h.buyer, h.event_id);
  EXPECT_EQ(pay_order(h.buyer, declined, "tok_hosted_card").status, 402);
  EXPECT_EQ(h.status_of(declined), "failed");
  // Unlike the 402 above, which is final for its order, a 503 comes back to the buyer as 502 and
  // leaves the order pending, so the same order is paid again below and accepted.
  h.service.answer_with("/charges", 503);
  const auto retried = place_order(h.buyer, h.event_id);
  EXPECT_EQ(pay_order(h.buyer, retried, "tok_hosted_card").status, 502);
  EXPECT_EQ(h.status_of(retried), "pending");
  h.service.answer_with("/charges", 202);
  EXPECT_EQ(pay_order(h.buyer, retried, "tok_hosted_card").status, 202);
}

}  // namespace
}  // namespace tavelo::testing
