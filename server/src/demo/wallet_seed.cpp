/*
 * Builds a payment history as a ledger and derives the balances from it, in one transaction. Paid
 * orders become earnings, and each earning becomes entries that move its money between named
 * accounts. The organiser's payouts are then sized from the released earnings and add entries of
 * their own. The balances are summed at the very end, so a step that writes entries must come
 * before that.
 */
#include "demo/wallet_seed.hpp"

#include <array>
#include <string>

#include "wallet/earnings.hpp"

namespace tavelo::demo {
namespace {

constexpr std::int64_t day_ms = 24LL * 60 * 60 * 1000;
// Payouts take two days to arrive, as the payment service estimates them.
constexpr std::int64_t arrival_ms = 2 * day_ms;

constexpr std::string_view open_account_sql =
    "INSERT INTO payment_accounts (user_id, provider_account_id, onboarding_status, charges_enabled, payouts_enabled,"
    " created_at, updated_at) VALUES ($1, $2, 'complete', 1, 1, $3, $3)";
constexpr std::string_view add_external_account_sql =
    "INSERT INTO external_accounts (user_id, kind, bank_name, brand, last4, is_default, created_at)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id";
// Every paid order of every event, for its owner; held until a week after the later of its capture
// and its event's end as it stood then (as wallet::credit_sale holds a live sale).
constexpr std::string_view earnings_sql =
    "INSERT INTO wallet_earnings (user_id, order_id, event_id, event_name, gross_cents, fee_cents, net_cents, status,"
    " available_at, created_at, updated_at) SELECT owner_id, order_id, event_id, event_name, gross_cents, fee_cents,"
    " gross_cents - fee_cents, CASE WHEN held_from + $2 <= $1 THEN 'transferred' ELSE 'pending' END, held_from + $2,"
    " captured_at, captured_at FROM (SELECT e.owner_id, o.id AS order_id, e.id AS event_id, e.name AS event_name,"
    " o.gross_cents, o.fee_cents, o.captured_at, CASE WHEN o.event_end_at > o.captured_at THEN o.event_end_at"
    " ELSE o.captured_at END AS held_from FROM orders o JOIN events e ON e.id = o.event_id WHERE o.status = 'paid')"
    " AS sold";
// The sale journal of each earning, then the release journal of those whose hold has ended.
constexpr std::array<std::string_view, 5> earning_entries_sql = {
    "INSERT INTO ledger_entries (user_id, journal, account, amount_cents, earning_id, created_at)"
    " SELECT user_id, 'sale', 'sales', -gross_cents, id, created_at FROM wallet_earnings",
    "INSERT INTO ledger_entries (user_id, journal, account, amount_cents, earning_id, created_at)"
    " SELECT user_id, 'sale', 'fees', fee_cents, id, created_at FROM wallet_earnings",
    "INSERT INTO ledger_entries (user_id, journal, account, amount_cents, earning_id, created_at)"
    " SELECT user_id, 'sale', 'pending', net_cents, id, created_at FROM wallet_earnings",
    "INSERT INTO ledger_entries (user_id, journal, account, amount_cents, earning_id, created_at)"
    " SELECT user_id, 'release', 'pending', -net_cents, id, available_at FROM wallet_earnings"
    " WHERE status = 'transferred'",
    "INSERT INTO ledger_entries (user_id, journal, account, amount_cents, earning_id, created_at)"
    " SELECT user_id, 'release', 'available', net_cents, id, available_at FROM wallet_earnings"
    " WHERE status = 'transferred'",
};
// The organiser's earnings whose hold has ended, after fees. Without any the sum would be null, so
// it is turned into 0.
constexpr std::string_view available_sql =
    "SELECT COALESCE(SUM(net_cents), 0) FROM wallet_earnings WHERE user_id = $1 AND status = 'transferred'";
constexpr std::string_view insert_payout_sql =
    "INSERT INTO payouts (user_id, amount_cents, status, external_account_id, failure_message, arrival_at,"
    " next_step_at, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $8) RETURNING id";
// For payout entries, which carry a payout_id; the entries of earnings are written above with an
// earning_id.
constexpr std::string_view insert_entry_sql =
    "INSERT INTO ledger_entries (user_id, journal, account, amount_cents, payout_id, created_at)"
    " VALUES ($1, $2, $3, $4, $5, $6)";
// Writes one row for each user found in the ledger, not just the organiser. The signs are kept: a
// sale of 1,000 cents with a fee of 50 gives sales -1,000, fees 50 and pending 950, which add up
// to zero. Its release then moves 950 from pending to available.
constexpr std::string_view sum_balances_sql =
    "INSERT INTO wallet_balances (user_id, sales, fees, pending, available, in_transit, paid_out, earning_count,"
    " payout_count) SELECT l.user_id,"
    " SUM(CASE WHEN l.account = 'sales' THEN l.amount_cents ELSE 0 END),"
    " SUM(CASE WHEN l.account = 'fees' THEN l.amount_cents ELSE 0 END),"
    " SUM(CASE WHEN l.account = 'pending' THEN l.amount_cents ELSE 0 END),"
    " SUM(CASE WHEN l.account = 'available' THEN l.amount_cents ELSE 0 END),"
    " SUM(CASE WHEN l.account = 'in_transit' THEN l.amount_cents ELSE 0 END),"
    " SUM(CASE WHEN l.account = 'paid_out' THEN l.amount_cents ELSE 0 END),"
    " (SELECT COUNT(*) FROM wallet_earnings w WHERE w.user_id = l.user_id),"
    " (SELECT COUNT(*) FROM payouts p WHERE p.user_id = l.user_id)"
    " FROM ledger_entries l GROUP BY l.user_id";

// One payout of the history. The status also decides which ledger entries it gets, and to_card
// whether it goes to the card or the bank account.
struct demo_payout {
  std::string_view status;
  std::int64_t percent_of_available;  // of what the released earnings hold
  std::int64_t days_ago;
  bool to_card;
};
// Monthly payouts to the bank, one that failed (its money came back), one on its way and one
// just asked for.
constexpr demo_payout payouts[] = {
    {"paid", 12, 150, false}, {"paid", 10, 120, false}, {"paid", 11, 90, false},     {"failed", 6, 75, false},
    {"paid", 9, 60, true},    {"paid", 10, 30, false},  {"in_transit", 5, 1, false}, {"pending", 3, 0, true},
};

// One side of a movement. The sign is multiplied by the payout's amount: -1 takes money out of the
// account, 1 puts it in.
struct entry {
  std::string_view journal;
  std::string_view account;
  std::int64_t sign;
};

// Every payout first moves its amount from available to in_transit. A paid one moves it on to
// paid_out and a failed one moves it back to available, while the other states stop after the
// first pair. Entries come in pairs of opposite sign, so each journal adds up to zero.
std::vector<entry> entries_of(std::string_view status) {
  std::vector<entry> out = {{"payout", "available", -1}, {"payout", "in_transit", 1}};
  if (status == "paid") out.insert(out.end(), {{"payout_paid", "in_transit", -1}, {"payout_paid", "paid_out", 1}});
  if (status == "failed") {
    out.insert(out.end(), {{"payout_failed", "in_transit", -1}, {"payout_failed", "available", 1}});
  }
  return out;
}

}  // namespace

result<void> seed_wallet(store::database& db, std::int64_t organiser_id, std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  // Sends a statement on the connection that holds the transaction, so that all of them are
  // committed together.
  auto run = [&](std::string_view sql, std::initializer_list<store::value> params) {
    return (*conn)->query(sql, params);
  };

  // Opened 400 days ago, well before the oldest payout of 150 days.
  if (auto opened = run(open_account_sql, {organiser_id, "acct_local_demo", now_ms - 400 * day_ms}); !opened) {
    return std::unexpected(opened.error());
  }
  std::int64_t bank = 0, card = 0;
  // Both tuples must have the same type to stand in one list, hence the explicit value and integer
  // types. The default account's id is kept as the bank, the other one's as the card.
  for (auto [kind, bank_name, brand, last4, is_default] :
       {std::tuple{"bank_account", store::value{"Chase"}, store::value{nullptr}, "6789", std::int64_t{1}},
        std::tuple{"card", store::value{nullptr}, store::value{"Visa"}, "4242", std::int64_t{0}}}) {
    auto added = run(add_external_account_sql, {organiser_id, kind, bank_name, brand, last4, is_default, now_ms});
    if (!added) return std::unexpected(added.error());
    (is_default == 1 ? bank : card) = added->first().integer(0);
  }

  // Must run before the entries, which are selected from the rows it inserts.
  if (auto earned = run(earnings_sql, {now_ms, wallet::default_hold_ms}); !earned) {
    return std::unexpected(earned.error());
  }
  // These statements read the whole wallet_earnings table, so they expect it to hold only the
  // earnings just inserted.
  for (auto sql : earning_entries_sql) {
    if (auto written = run(sql, {}); !written) return std::unexpected(written.error());
  }
  auto available = run(available_sql, {organiser_id});
  if (!available) return std::unexpected(available.error());
  const std::int64_t released = available->first().integer(0);
  for (const auto& p : payouts) {
    // A share of the whole released sum, not of what earlier payouts left. The shares other than
    // the failed one add up to 60 percent, so available can't fall below zero. The division drops
    // fractions: 12 percent of 999 cents is 119.
    const std::int64_t amount = released * p.percent_of_available / 100;
    // Amounts under 100 cents are left out. With 1,500 cents released, the payout of 12 percent is
    // kept at 180 and the one of 3 percent, 45, is skipped. With nothing released there are no
    // payouts.
    if (amount < 100) continue;
    const std::int64_t created = now_ms - p.days_ago * day_ms;
    // Only these two states have a step ahead. It falls on the arrival time: two days from now for
    // the payout asked for today, one day from now for yesterday's.
    const bool moving = p.status == "pending" || p.status == "in_transit";
    auto inserted =
        run(insert_payout_sql,
            {organiser_id, amount, std::string(p.status), p.to_card ? card : bank,
             p.status == "failed" ? store::value{"The bank declined the transfer"} : store::value{nullptr},
             created + arrival_ms, moving ? store::value{created + arrival_ms} : store::value{nullptr}, created});
    if (!inserted) return std::unexpected(inserted.error());
    // Written with the id of the payout just inserted, which ties its entries to it.
    for (const auto& e : entries_of(p.status)) {
      auto written = run(insert_entry_sql, {organiser_id, std::string(e.journal), std::string(e.account),
                                            e.sign * amount, inserted->first().integer(0), created});
      if (!written) return std::unexpected(written.error());
    }
  }
  // Comes after the last entry, as later ones would be missing from the balances.
  if (auto summed = run(sum_balances_sql, {}); !summed) return std::unexpected(summed.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return {};
}

}  // namespace tavelo::demo
