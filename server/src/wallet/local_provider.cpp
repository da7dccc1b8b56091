// The built-in payment service. Its state lives in the wallet's own tables: payment_accounts and
// external_accounts are its records, and the payouts' next_step_at is its schedule.
#include <fmt/format.h>

#include "wallet/payment_provider.hpp"

namespace tavelo::wallet {
namespace {

// Moves per poll: a poll stays short however many payouts fall due at once.
constexpr std::int64_t max_moves_per_poll = 500;
// What a new account must still hand over; an external account satisfies it.
constexpr std::string_view first_requirement = "external_account";

constexpr std::string_view account_sql =
    "SELECT onboarding_status, charges_enabled, payouts_enabled, currently_due FROM payment_accounts"
    " WHERE user_id = $1";
// An existing account is left untouched by the conflict clause, so opening again cannot reset its
// onboarding.
constexpr std::string_view open_account_sql =
    "INSERT INTO payment_accounts (user_id, provider_account_id, onboarding_status, currently_due, created_at,"
    " updated_at) VALUES ($1, $2, 'pending', $3, $4, $4) ON CONFLICT (user_id) DO NOTHING";
// The default account comes first, the others in order of id.
constexpr std::string_view external_accounts_sql =
    "SELECT id, kind, bank_name, brand, last4, currency, is_default FROM external_accounts WHERE user_id = $1"
    " ORDER BY is_default DESC, id";
// The first account in a currency becomes its default; the unique index settles a race.
constexpr std::string_view insert_external_account_sql =
    "INSERT INTO external_accounts (user_id, kind, bank_name, brand, last4, currency, is_default, created_at)"
    " VALUES ($1, $2, $3, $4, $5, 'usd', CASE WHEN EXISTS (SELECT 1 FROM external_accounts WHERE user_id = $1"
    " AND currency = 'usd' AND is_default = 1) THEN 0 ELSE 1 END, $6)"
    " RETURNING id, kind, bank_name, brand, last4, currency, is_default";
// Only an account still pending enters review, so adding a second external account neither
// restarts a review nor undoes a completed one. The outstanding requirement is cleared in the same
// step.
constexpr std::string_view start_review_sql =
    "UPDATE payment_accounts SET onboarding_status = 'in_review', currently_due = '', next_step_at = $2,"
    " updated_at = $3 WHERE user_id = $1 AND onboarding_status = 'pending'";
// Clearing next_step_at along with the status takes the account off the schedule, so later polls
// pass it by.
constexpr std::string_view finish_reviews_sql =
    "UPDATE payment_accounts SET onboarding_status = 'complete', charges_enabled = 1, payouts_enabled = 1,"
    " next_step_at = NULL, updated_at = $1 WHERE next_step_at <= $1 AND onboarding_status = 'in_review'";
// The left join keeps a due payout in the result even when its external account has no row. The
// longest overdue come first, so a backlog beyond the limit is worked off in order.
constexpr std::string_view due_payouts_sql =
    "SELECT p.id, p.status, x.last4 FROM payouts p LEFT JOIN external_accounts x ON x.id = p.external_account_id"
    " WHERE p.next_step_at <= $1 ORDER BY p.next_step_at LIMIT $2";

// Turns the stored newline-separated requirements into a list and drops empty lines: "a\n\nb\n"
// gives "a" and "b". A last line without a newline still counts, and empty text gives an empty
// list.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    // Steps over the newline; after an unterminated last line this passes the end of the text and
    // stops the loop.
    start = end + 1;
  }
  return out;
}

// Reads by position, so external_accounts_sql and the RETURNING list of the insert must keep the
// same column order.
external_account external_account_of(const store::row& r) {
  return {r.integer(0), r.text(1), r.optional_text(2), r.optional_text(3), r.text(4), r.text(5), r.boolean(6)};
}

// Imitates a payment service with database rows and due times: nothing moves until poll is called
// with a time past the due one. The object holds only the step length, so it can be recreated
// without losing any progress.
class local_provider final : public payment_provider {
 public:
  explicit local_provider(std::int64_t step_ms) : step_ms_(step_ms) {}

  result<account_status> status(store::connection& conn, std::int64_t user_id) override {
    auto rows = conn.query(account_sql, {user_id});
    if (!rows) return std::unexpected(rows.error());
    // A user without an account gets the defaults: has_account false and "not_started".
    if (rows->empty()) return account_status{};
    const auto& r = rows->first();
    // The fields are not in column order: the onboarding status is column 0 but comes fourth here.
    return account_status{true, r.boolean(1), r.boolean(2), r.text(0), split_lines(r.text(3))};
  }

  result<account_status> open_account(store::connection& conn, std::int64_t user_id, std::int64_t now_ms) override {
    // The provider's account id is derived from the user's, so user 42 gets acct_local_42.
    auto opened = conn.query(open_account_sql,
                             {user_id, fmt::format("acct_local_{}", user_id), std::string(first_requirement), now_ms});
    if (!opened) return std::unexpected(opened.error());
    // Reading the row back gives the same kind of answer whether it was just inserted or already
    // there.
    return status(conn, user_id);
  }

  result<std::vector<external_account>> external_accounts(store::connection& conn, std::int64_t user_id) override {
    auto rows = conn.query(external_accounts_sql, {user_id});
    if (!rows) return std::unexpected(rows.error());
    std::vector<external_account> out;
    for (const auto& r : rows->rows) out.push_back(external_account_of(r));
    return out;
  }

  result<external_account> add_external_account(store::connection& conn, std::int64_t user_id,
                                                const new_external_account& account, std::int64_t now_ms) override {
    auto added = conn.query(insert_external_account_sql, {user_id, account.kind, store::nullable(account.bank_name),
                                                          store::nullable(account.brand), account.last4, now_ms});
    if (!added) return std::unexpected(added.error());
    // Matching no row is fine and is not checked, as the account may already be past pending.
    // Otherwise the review falls due one step from now.
    auto reviewed = conn.query(start_review_sql, {user_id, now_ms + step_ms_, now_ms});
    // The external account is already inserted here, so undoing it after this error is up to the
    // caller's transaction.
    if (!reviewed) return std::unexpected(reviewed.error());
    return external_account_of(added->first());
  }

  // Stores and sends nothing; it only answers when the first move is due. The payout advances
  // later, when poll finds its next_step_at reached.
  result<std::int64_t> submit_payout(store::connection&, std::int64_t, const external_account&,
                                     std::int64_t now_ms) override {
    return now_ms + step_ms_;
  }

  // Completes due reviews directly in the table but only reports payout moves, without writing
  // them. Until the caller stores the new status and next step, the same payouts stay due and the
  // next poll reports them again.
  result<std::vector<payout_change>> poll(store::connection& conn, std::int64_t now_ms) override {
    if (auto reviewed = conn.query(finish_reviews_sql, {now_ms}); !reviewed) return std::unexpected(reviewed.error());
    auto due = conn.query(due_payouts_sql, {now_ms, max_moves_per_poll});
    if (!due) return std::unexpected(due.error());
    std::vector<payout_change> changes;
    for (const auto& r : due->rows) {
      // The status read now goes along as the move's starting point.
      payout_change change{r.integer(0), r.text(1), {}, {}, {}};
      // Each payout makes at most one move per poll, however long it has been due. Even one bound
      // to fail goes through in_transit first.
      if (change.from == "pending") {
        change.to = "in_transit";
        // Counts from the poll and not from the missed due time: with a step of 60000, a payout
        // due at 60000 but polled at 65000 is next due at 125000.
        change.next_step_at = now_ms + step_ms_;
      } else if (r.optional_text(2).value_or("") == local_failing_last4) {
        // Decided only on the second move, by the last four digits of the destination. No next
        // step is set for failed or paid, as both are final.
        change.to = "failed";
        change.failure_message = "The bank declined the transfer";
      } else {
        change.to = "paid";
      }
      changes.push_back(std::move(change));
    }
    return changes;
  }

 private:
  // One delay serves both account reviews and payout moves.
  std::int64_t step_ms_;
};

}  // namespace

// The caller owns the provider and sees only the interface, as the class is private to this
// source.
std::unique_ptr<payment_provider> make_local_provider(std::int64_t step_ms) {
  return std::make_unique<local_provider>(step_ms);
}

}  // namespace tavelo::wallet
