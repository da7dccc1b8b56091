/*
 * Moves an organiser's money from the available balance towards a bank account or card, lists past
 * payouts, and settles each one when the payment service reports a change. create_payout inserts a
 * pending row, journals the amount from available to in transit, submits the payout to the
 * provider and stores the time of its next step. apply_payout_change later moves the row to its
 * new status and, at the end, journals the amount out of transit. Both write on the caller's
 * connection without committing, so the caller has to roll back when either returns an error.
 */
#include "wallet/payouts.hpp"

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "notifications/notices.hpp"
#include "wallet/ledger.hpp"

namespace tavelo::wallet {
namespace {

// The service's estimate of when a payout reaches the bank: two business days, taken as two days.
constexpr std::int64_t arrival_estimate_ms = 2LL * 24 * 60 * 60 * 1000;

// payout_json reads these columns by position, so the order here and the indexes there must change
// together: 0 is the id, 7 the account's kind and 10 its last4.
#define TAVELO_PAYOUT_COLUMNS                                                                                       \
  "p.id, p.amount_cents, p.currency, p.status, p.arrival_at, p.created_at, p.failure_message, x.kind, x.bank_name," \
  " x.brand, x.last4"
// The left join keeps a payout whose external account has no row; its x columns are then null.
#define TAVELO_PAYOUT_FROM " FROM payouts p LEFT JOIN external_accounts x ON x.id = p.external_account_id"

constexpr std::string_view payout_by_id_sql = "SELECT " TAVELO_PAYOUT_COLUMNS TAVELO_PAYOUT_FROM " WHERE p.id = $1";
// The id settles the order of payouts created in the same millisecond, so a tie cannot shift a row
// between two pages.
constexpr std::string_view payouts_page_sql = "SELECT " TAVELO_PAYOUT_COLUMNS TAVELO_PAYOUT_FROM
                                              " WHERE p.user_id = $1 ORDER BY p.created_at DESC, p.id DESC"
                                              " LIMIT $2 OFFSET $3";
constexpr std::string_view insert_payout_sql =
    "INSERT INTO payouts (user_id, amount_cents, status, external_account_id, arrival_at, created_at, updated_at)"
    " VALUES ($1, $2, 'pending', $3, $4, $5, $5) RETURNING id";
constexpr std::string_view schedule_payout_sql = "UPDATE payouts SET next_step_at = $2 WHERE id = $1";
// The update matches only while the payout still has status $2, so once a row has left that status
// a repeated report gets no row back. RETURNING gives the journal its user and amount without
// another read.
constexpr std::string_view move_payout_sql =
    "UPDATE payouts SET status = $3, failure_message = $4, next_step_at = $5, updated_at = $6"
    " WHERE id = $1 AND status = $2 RETURNING user_id, amount_cents";
constexpr std::string_view payout_count_sql = "SELECT payout_count FROM wallet_balances WHERE user_id = $1";

#undef TAVELO_PAYOUT_COLUMNS
#undef TAVELO_PAYOUT_FROM

nlohmann::json or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

// The kind stands for the whole joined account: when it is null the destination is null, otherwise
// last4 is read as present while the bank name and brand may each be null.
nlohmann::json payout_json(const store::row& r) {
  return {{"id", r.integer(0)},
          {"amount", r.integer(1)},
          {"currency", r.text(2)},
          {"status", r.text(3)},
          {"arrivalDate", calendar::iso_utc(r.integer(4))},
          {"created", calendar::iso_utc(r.integer(5))},
          {"failureMessage", or_null(r.optional_text(6))},
          {"destination", r.is_null(7) ? nlohmann::json(nullptr)
                                       : nlohmann::json{{"type", r.text(7)},
                                                        {"bankName", or_null(r.optional_text(8))},
                                                        {"brand", or_null(r.optional_text(9))},
                                                        {"last4", r.text(10)}}}};
}

std::string dollars(std::int64_t cents) {
  return fmt::format("{}${}.{:02}", cents < 0 ? "-" : "", std::abs(cents) / 100, std::abs(cents) % 100);
}

// Searches only the list the provider gives for this user, so an id outside it is answered as not
// found.
result<external_account> destination_of(store::connection& conn, payment_provider& provider,
                                        const payout_request& req) {
  auto accounts = provider.external_accounts(conn, req.user_id);
  if (!accounts) return std::unexpected(accounts.error());
  for (const auto& a : *accounts) {
    if (req.destination ? a.id == *req.destination : a.is_default) return a;
  }
  // A given id that matches nothing does not fall back to the default account. The conflict below
  // is for a request without an id when no account is marked as default.
  if (req.destination) return fail(status::not_found, "External account not found");
  return fail(status::conflict, "Add a bank account or card to receive payouts");
}

}  // namespace

result<nlohmann::json> create_payout(store::connection& conn, payment_provider& provider, const payout_request& req,
                                     std::int64_t now_ms) {
  auto account = provider.status(conn, req.user_id);
  if (!account) return std::unexpected(account.error());
  if (!account->payouts_enabled) return fail(status::conflict, "Payouts are not enabled for this account yet");
  auto destination = destination_of(conn, provider, req);
  if (!destination) return std::unexpected(destination.error());

  // Inserted before the funds are checked because the journal needs the payout's id. If the debit
  // is refused, the row goes away only with the caller's rollback.
  auto inserted = conn.query(insert_payout_sql,
                             {req.user_id, req.amount_cents, destination->id, now_ms + arrival_estimate_ms, now_ms});
  if (!inserted) return std::unexpected(inserted.error());
  const std::int64_t payout_id = inserted->first().integer(0);
  // The two entries cancel out: a payout of 5000 cents takes 5000 from available and adds 5000 in
  // transit.
  journal j{"payout",
            req.user_id,
            {{account::available, -req.amount_cents}, {account::in_transit, req.amount_cents}},
            std::nullopt,
            payout_id,
            0,
            1};
  // An error in the outer result means the posting failed; a false inside it means the debit was
  // refused, which is answered as insufficient funds.
  auto debited = post(conn, j, now_ms, true);
  if (!debited) return std::unexpected(debited.error());
  if (!*debited) {
    auto totals = read_balances(conn, req.user_id);
    if (!totals) return std::unexpected(totals.error());
    return fail(status::conflict, fmt::format("Insufficient funds: {} is available",
                                              dollars(std::max<std::int64_t>(0, totals->available))));
  }
  // Submitted only once the debit has gone through, so a payout the balance cannot cover is never
  // handed over.
  auto next_step = provider.submit_payout(conn, payout_id, *destination, now_ms);
  if (!next_step) return std::unexpected(next_step.error());
  if (auto scheduled = conn.query(schedule_payout_sql, {payout_id, *next_step}); !scheduled) {
    return std::unexpected(scheduled.error());
  }
  // Read back because the currency and the joined account's columns come from the database, not
  // from the request.
  auto written = conn.query(payout_by_id_sql, {payout_id});
  if (!written) return std::unexpected(written.error());
  return payout_json(written->first());
}

// page starts at 1 and limit must be above zero, as it is a divisor below. Page 3 at 20 a page
// skips 40 rows, and 41 payouts make (41 + 19) / 20 = 3 pages.
result<nlohmann::json> payouts_page(store::connection& conn, std::int64_t user_id, std::int64_t page,
                                    std::int64_t limit) {
  auto count = conn.query(payout_count_sql, {user_id});
  if (!count) return std::unexpected(count.error());
  // A user without a balance row gets a total of 0, and so 0 pages.
  const std::int64_t total = count->empty() ? 0 : count->first().integer(0);
  auto rows = conn.query(payouts_page_sql, {user_id, limit, (page - 1) * limit});
  if (!rows) return std::unexpected(rows.error());
  auto list = nlohmann::json::array();
  for (const auto& r : rows->rows) list.push_back(payout_json(r));
  return nlohmann::json{
      {"payouts", std::move(list)},
      {"pagination",
       {{"page", page}, {"limit", limit}, {"total", total}, {"totalPages", (total + limit - 1) / limit}}}};
}

// The status moves before the money, so only the call whose update matched a row goes on to the
// ledger and the notice.
result<bool> apply_payout_change(store::connection& conn, const payout_change& change, std::int64_t now_ms) {
  auto moved =
      conn.query(move_payout_sql, {change.payout_id, change.from, change.to, store::nullable(change.failure_message),
                                   store::nullable(change.next_step_at), now_ms});
  if (!moved) return std::unexpected(moved.error());
  if (moved->empty()) return false;
  const std::int64_t user = moved->first().integer(0), amount = moved->first().integer(1);
  std::optional<account> to;
  if (change.to == "paid") to = account::paid_out;
  if (change.to == "failed") to = account::available;
  if (!to) return true;  // on its way: the money is in transit from the payout's creation on
  // For a failed payout these entries reverse those of create_payout; for a paid one the amount
  // ends in paid_out instead of available.
  journal j{change.to == "paid" ? "payout_paid" : "payout_failed",
            user,
            {{account::in_transit, -amount}, {*to, amount}},
            std::nullopt,
            change.payout_id,
            0,
            0};
  auto posted = post(conn, j, now_ms);
  if (!posted) return std::unexpected(posted.error());
  // The organiser hears how it ended, in the same transaction as the money's move.
  const notifications::notice told{
      .type = change.to == "paid" ? notifications::kind::payout_paid : notifications::kind::payout_failed,
      .recipient_id = user,
      .actor_id = std::nullopt,
      .about = {notifications::subject_kind::payout, change.payout_id},
      .detail = change.failure_message.value_or(""),
      .amount_cents = amount};
  if (auto raised = notifications::raise(conn, told, now_ms); !raised) return std::unexpected(raised.error());
  return true;
}

}  // namespace tavelo::wallet
