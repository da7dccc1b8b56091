/*
 * Records a money movement as journal entries and keeps one row of running balances per organiser
 * in step with them. A post first proves that the journal balances, then changes the roll-up, and
 * only then writes the entries, so a refused debit leaves no trace. The roll-up and the entries
 * are separate statements, so they agree only if the caller's transaction commits or drops them
 * together. Reading balances touches the roll-up alone.
 */
#include "wallet/ledger.hpp"

#include <array>
#include <numeric>
#include <string>

#include <fmt/format.h>

namespace tavelo::wallet {
namespace {

// The roll-up changes by the journal's sums per account; the first journal creates the row.
constexpr std::string_view add_to_rollup_sql =
    "INSERT INTO wallet_balances (user_id, sales, fees, pending, available, in_transit, paid_out, earning_count,"
    " payout_count) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT (user_id) DO UPDATE SET"
    " sales = wallet_balances.sales + excluded.sales, fees = wallet_balances.fees + excluded.fees,"
    " pending = wallet_balances.pending + excluded.pending,"
    " available = wallet_balances.available + excluded.available,"
    " in_transit = wallet_balances.in_transit + excluded.in_transit,"
    " paid_out = wallet_balances.paid_out + excluded.paid_out,"
    " earning_count = wallet_balances.earning_count + excluded.earning_count,"
    " payout_count = wallet_balances.payout_count + excluded.payout_count";
// The row's lock is taken by the update itself, and the bound is checked against the newest
// committed balance, so two debits cannot both pass on one balance.
constexpr std::string_view add_to_covered_rollup_sql =
    "UPDATE wallet_balances SET sales = sales + $2, fees = fees + $3, pending = pending + $4,"
    " available = available + $5, in_transit = in_transit + $6, paid_out = paid_out + $7,"
    " earning_count = earning_count + $8, payout_count = payout_count + $9"
    " WHERE user_id = $1 AND available + $5 >= 0";
// Written once for each non-zero entry, even when several entries of a journal go to the same
// account.
constexpr std::string_view insert_entry_sql =
    "INSERT INTO ledger_entries (user_id, journal, account, amount_cents, earning_id, payout_id, created_at)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7)";
// The column order must match the fields of balances, which read_balances fills by position.
constexpr std::string_view read_rollup_sql =
    "SELECT sales, fees, pending, available, in_transit, paid_out, earning_count, payout_count"
    " FROM wallet_balances WHERE user_id = $1";

// Indexed by the numeric value of account, so the order must follow that enum. The same order
// fixes parameters $2 to $7 of both roll-up statements.
constexpr std::array account_names = {"sales", "fees", "pending", "available", "in_transit", "paid_out"};
constexpr std::size_t account_count = account_names.size();

}  // namespace

std::string_view name_of(account a) { return account_names.at(static_cast<std::size_t>(a)); }

result<bool> post(store::connection& conn, const journal& j, std::int64_t now_ms, bool keep_available_covered) {
  // Adds up entries per account, because the roll-up takes one change for each account however
  // many entries name it.
  std::array<std::int64_t, account_count> sums{};
  for (const auto& e : j.entries) sums.at(static_cast<std::size_t>(e.to)) += e.amount_cents;
  if (std::accumulate(sums.begin(), sums.end(), std::int64_t{0}) != 0) {
    return std::unexpected(
        hidden_error(status::internal, fmt::format("unbalanced {} journal for user {}", j.kind, j.user_id)));
  }
  // Builds the parameters in the order both roll-up statements expect: the user as $1, the six
  // sums as $2 to $7, then the earning and payout counts as $8 and $9.
  std::vector<store::value> rollup = {j.user_id};
  for (auto sum : sums) rollup.emplace_back(sum);
  rollup.emplace_back(j.new_earnings);
  rollup.emplace_back(j.new_payouts);
  auto rolled = conn.query(keep_available_covered ? add_to_covered_rollup_sql : add_to_rollup_sql, rollup);
  if (!rolled) return std::unexpected(rolled.error());
  // Zero rows means the debit was not covered: with 3000 available, a change of -5000 fails the
  // bound. An organiser without a roll-up row gets the same answer, since this statement never
  // inserts one.
  if (keep_available_covered && rolled->affected != 1) return false;
  for (const auto& e : j.entries) {
    // A zero amount, such as the fee of a sale without one, changes no balance and gets no entry.
    if (e.amount_cents == 0) continue;
    auto written =
        conn.query(insert_entry_sql, {j.user_id, std::string(j.kind), std::string(name_of(e.to)), e.amount_cents,
                                      store::nullable(j.earning_id), store::nullable(j.payout_id), now_ms});
    // The roll-up has already changed here, so the caller must roll back on this error.
    if (!written) return std::unexpected(written.error());
  }
  return true;
}

result<balances> read_balances(store::connection& conn, std::int64_t user_id) {
  auto rows = conn.query(read_rollup_sql, {user_id});
  if (!rows) return std::unexpected(rows.error());
  // No row means no journal was posted yet, which counts as zero balances and not as an error.
  if (rows->empty()) return balances{};
  const auto& r = rows->first();
  return balances{r.integer(0), r.integer(1), r.integer(2), r.integer(3),
                  r.integer(4), r.integer(5), r.integer(6), r.integer(7)};
}

}  // namespace tavelo::wallet
