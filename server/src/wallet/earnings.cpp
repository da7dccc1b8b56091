/*
 * Carries an organiser's earning through its states: a sale inserts it as pending, a release makes
 * it transferred, and a refund makes it refunded from either state. Each change of state is paired
 * with a journal posted to the ledger, which moves the same cents between accounts. No transaction
 * is opened here, so the caller must roll back on an error, or an earning's status and the
 * balances would part. The earnings page takes its rows from the earnings table but its totals
 * from the balance roll-up.
 */
#include "wallet/earnings.hpp"

#include <algorithm>

#include "calendar/civil_time.hpp"
#include "wallet/ledger.hpp"

namespace tavelo::wallet {
namespace {

// The returned id links the sale's journal entries to this earning.
constexpr std::string_view insert_earning_sql =
    "INSERT INTO wallet_earnings (user_id, order_id, event_id, event_name, gross_cents, fee_cents, net_cents, status,"
    " available_at, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, 'pending', $8, $9, $9) RETURNING id";
// A no-op update takes the earning's row lock before its status is read, so a refund and a release
// of the same earning take turns and each sees the other's result.
constexpr std::string_view lock_earning_sql =
    "UPDATE wallet_earnings SET status = status WHERE order_id = $1"
    " RETURNING id, user_id, gross_cents, fee_cents, net_cents, status";
// The status test makes marking an already refunded earning change nothing.
constexpr std::string_view mark_refunded_sql =
    "UPDATE wallet_earnings SET status = 'refunded', updated_at = $2 WHERE id = $1 AND status <> 'refunded'";
// Takes the earliest due earnings first, up to the batch size. The outer status test repeats the
// inner one on the row being updated, so an earning that stopped being pending after it was picked
// is left alone.
constexpr std::string_view release_due_sql =
    "UPDATE wallet_earnings SET status = 'transferred', updated_at = $1 WHERE status = 'pending' AND id IN"
    " (SELECT id FROM wallet_earnings WHERE status = 'pending' AND available_at <= $1 ORDER BY available_at"
    " LIMIT $2) RETURNING id, user_id, net_cents";
// Keeps $1 and $2 as in release_due_sql and adds the user as $3.
constexpr std::string_view release_due_of_user_sql =
    "UPDATE wallet_earnings SET status = 'transferred', updated_at = $1 WHERE status = 'pending' AND id IN"
    " (SELECT id FROM wallet_earnings WHERE status = 'pending' AND available_at <= $1 AND user_id = $3"
    " ORDER BY available_at LIMIT $2) RETURNING id, user_id, net_cents";
// Refunded earnings are listed too. The id orders earnings created in the same millisecond, so
// that pages do not shuffle them.
constexpr std::string_view earnings_page_sql =
    "SELECT id, event_id, event_name, gross_cents, fee_cents, net_cents, status, created_at FROM wallet_earnings"
    " WHERE user_id = $1 ORDER BY created_at DESC, id DESC LIMIT $2 OFFSET $3";

}  // namespace

result<void> credit_sale(store::connection& conn, const sale& s, std::int64_t hold_ms) {
  // For a gross of 5000 and a fee of 250 the net is 4750, and the journal below balances: -5000 +
  // 250 + 4750 = 0. Sales are kept as a negative balance.
  const std::int64_t net = s.gross_cents - s.fee_cents;
  // An end already past at the sale holds nothing back: the hold then counts from the sale.
  const std::int64_t available_at = std::max(s.at_ms, s.event_end_at.value_or(s.at_ms)) + hold_ms;
  auto inserted = conn.query(insert_earning_sql, {s.owner_id, s.order_id, s.event_id, s.event_name, s.gross_cents,
                                                  s.fee_cents, net, available_at, s.at_ms});
  if (!inserted) return std::unexpected(inserted.error());
  journal j{"sale",
            s.owner_id,
            {{account::sales, -s.gross_cents}, {account::fees, s.fee_cents}, {account::pending, net}},
            inserted->first().integer(0),
            std::nullopt,
            1,
            0};
  // The earning row already exists at this point, so an error must undo the caller's whole
  // transaction.
  if (auto posted = post(conn, j, s.at_ms); !posted) return std::unexpected(posted.error());
  return {};
}

// Posts the exact opposite of the sale, using the amounts stored then. Besides an order without an
// earning, one already refunded also answers false, so a repeated refund moves no money twice.
result<bool> reverse_sale(store::connection& conn, std::int64_t order_id, std::int64_t now_ms) {
  auto locked = conn.query(lock_earning_sql, {order_id});
  if (!locked) return std::unexpected(locked.error());
  if (locked->empty()) return false;
  const auto& r = locked->first();
  const std::string was = r.text(5);
  if (was == "refunded") return false;
  const std::int64_t id = r.integer(0), user = r.integer(1), gross = r.integer(2), fee = r.integer(3),
                     net = r.integer(4);
  auto marked = conn.query(mark_refunded_sql, {id, now_ms});
  if (!marked) return std::unexpected(marked.error());
  // Refunded was ruled out above, so a status other than pending means the release has already
  // moved the net to available.
  const account held = was == "pending" ? account::pending : account::available;
  // With the amounts 5000, 250 and 4750 this posts 5000 - 250 - 4750 = 0. The covered check is not
  // asked for, so a refund after the money was paid out can take available below zero. The earning
  // count stays, as the row remains listed.
  journal j{"refund", user, {{account::sales, gross}, {account::fees, -fee}, {held, -net}}, id, std::nullopt, 0, 0};
  if (auto posted = post(conn, j, now_ms); !posted) return std::unexpected(posted.error());
  return true;
}

result<std::int64_t> release_due(store::connection& conn, std::int64_t now_ms, std::int64_t batch,
                                 std::optional<std::int64_t> user_id) {
  auto released = user_id ? conn.query(release_due_of_user_sql, {now_ms, batch, *user_id})
                          : conn.query(release_due_sql, {now_ms, batch});
  if (!released) return std::unexpected(released.error());
  // One journal per earning lets the entries carry its id. The rows are already marked
  // transferred, so a failed post must roll back the entire batch.
  for (const auto& r : released->rows) {
    const std::int64_t net = r.integer(2);
    journal j{
        "release", r.integer(1), {{account::pending, -net}, {account::available, net}}, r.integer(0), std::nullopt, 0,
        0};
    if (auto posted = post(conn, j, now_ms); !posted) return std::unexpected(posted.error());
  }
  return static_cast<std::int64_t>(released->rows.size());
}

result<nlohmann::json> earnings_page(store::connection& conn, std::int64_t user_id, std::int64_t page,
                                     std::int64_t limit) {
  auto totals = read_balances(conn, user_id);
  if (!totals) return std::unexpected(totals.error());
  // Pages count from 1: page 3 with a limit of 20 skips 40 rows. The limit must be positive, since
  // the page count below divides by it.
  auto rows = conn.query(earnings_page_sql, {user_id, limit, (page - 1) * limit});
  if (!rows) return std::unexpected(rows.error());
  auto list = nlohmann::json::array();
  for (const auto& r : rows->rows) {
    list.push_back({{"id", r.integer(0)},
                    {"eventId", r.is_null(1) ? nlohmann::json(nullptr) : nlohmann::json(r.integer(1))},
                    {"eventName", r.text(2)},
                    {"grossAmount", r.integer(3)},
                    {"platformFee", r.integer(4)},
                    {"netAmount", r.integer(5)},
                    {"status", r.text(6)},
                    {"createdAt", calendar::iso_utc(r.integer(7))}});
  }
  // Sales are negative in the ledger, so the sign is turned for display. Refunds have already been
  // taken out of both sales and fees.
  const std::int64_t total_gross = -totals->sales;
  const std::int64_t total_net = total_gross - totals->fees;
  // The page count rounds up: 41 earnings at 20 a page give (41 + 19) / 20 = 3, and none give 0.
  // Because journals sum to zero, net minus pending equals available, in transit and paid out
  // together, which is what transferredAmount shows.
  return nlohmann::json{{"earnings", std::move(list)},
                        {"pagination",
                         {{"page", page},
                          {"limit", limit},
                          {"total", totals->earning_count},
                          {"totalPages", (totals->earning_count + limit - 1) / limit}}},
                        {"summary",
                         {{"totalGross", total_gross},
                          {"totalPlatformFees", totals->fees},
                          {"totalNet", total_net},
                          {"pendingAmount", totals->pending},
                          {"transferredAmount", total_net - totals->pending}}}};
}

}  // namespace tavelo::wallet
