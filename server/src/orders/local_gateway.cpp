// The built-in card payment service. Its state is the table local_card_charges: one row per
// payment reference with what became of it.
#include <fmt/format.h>

#include "orders/payment_gateway.hpp"

namespace tavelo::orders {
namespace {

// The first request for a reference decides its outcome; a repeat reads it back.
constexpr std::string_view record_charge_sql =
    "INSERT INTO local_card_charges (reference, amount_cents, status, created_at, updated_at)"
    " VALUES ($1, $2, $3, $4, $4) ON CONFLICT (reference) DO NOTHING";
// Read back after the insert in charge, and in refund when the update matched nothing.
constexpr std::string_view charge_status_sql = "SELECT status FROM local_card_charges WHERE reference = $1";
// Matching on status and amount makes a refund full and single: with 2500 captured, a refund of
// 1000 changes no row.
constexpr std::string_view refund_sql =
    "UPDATE local_card_charges SET status = 'refunded', updated_at = $2 WHERE reference = $1 AND status = 'captured'"
    " AND amount_cents = $3";

// Charge and refund meet in one row per reference: it starts as captured or declined, and only a
// captured one can become refunded. The object itself holds no state between calls.
class local_gateway final : public payment_gateway {
 public:
  // The answer comes from the stored row, not from this request's token: a reference first
  // declined stays declined when the test token is sent later, and a captured one answers captured
  // whatever token the repeat brings.
  result<charge_outcome> charge(store::connection& conn, const charge_request& request, std::int64_t now_ms) override {
    const bool good_card = request.payment_token == local_test_card_token;
    // The charge commits on its own, whereas refund opens no transaction and so takes part in its
    // caller's.
    auto tx = store::transaction::begin(conn);
    if (!tx) return std::unexpected(tx.error());
    auto recorded = conn.query(record_charge_sql, {std::string(request.reference), request.amount_cents,
                                                   std::string(good_card ? "captured" : "declined"), now_ms});
    if (!recorded) return std::unexpected(recorded.error());
    auto found = conn.query(charge_status_sql, {std::string(request.reference)});
    if (!found) return std::unexpected(found.error());
    if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
    // The insert either added this reference's row or ran into an existing one, so the result is
    // read without a test for empty.
    const std::string was = found->first().text(0);
    if (was == "captured") return charge_outcome{charge_state::captured, {}};
    if (was == "refunded") return charge_outcome{charge_state::declined, "This payment was already refunded"};
    return charge_outcome{charge_state::declined,
                          fmt::format("The card was declined (this server's test payments take only the test card "
                                      "token {})",
                                      local_test_card_token)};
  }

  // Tries the update first and looks up the status only when no row changed, to tell a repeated
  // refund from one that has nothing to give back.
  result<void> refund(store::connection& conn, std::string_view reference, std::int64_t amount_cents,
                      std::int64_t now_ms) override {
    auto refunded = conn.query(refund_sql, {std::string(reference), now_ms, amount_cents});
    if (!refunded) return std::unexpected(refunded.error());
    if (refunded->affected == 1) return {};
    auto found = conn.query(charge_status_sql, {std::string(reference)});
    if (!found) return std::unexpected(found.error());
    if (!found->empty() && found->first().text(0) == "refunded") return {};  // a retry of a refund made
    return std::unexpected(hidden_error(
        status::bad_gateway,
        fmt::format("local payment service: no captured payment {} of {} cents to refund", reference, amount_cents)));
  }
};

}  // namespace

std::unique_ptr<payment_gateway> make_local_gateway() { return std::make_unique<local_gateway>(); }

}  // namespace tavelo::orders
