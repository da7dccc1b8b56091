/*
 * Moves queued messages through delivery. Due rows are claimed, tried one by one with attempt, and
 * settled by record_outcomes, which ends a row or queues it again and adds to the blast's
 * counters. A claim is a lease: it raises the attempt number and pushes the due time ahead, so a
 * row whose worker stopped comes due again by itself. Later writes name that attempt number and
 * change nothing once another claim has replaced it.
 */
#include "blasts/delivery.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

namespace tavelo::blasts {
namespace {

// Transient failures (throttling, provider outages) are tried again after a growing pause; past
// the last attempt the message counts as failed rather than waiting for ever.
constexpr std::int64_t first_retry_ms = 5'000;
constexpr std::int64_t longest_retry_ms = 10 * 60 * 1000;
constexpr std::int64_t max_attempts = 8;
// Provider answers are kept for the organiser's support questions, cut to a line.
constexpr std::size_t max_error_chars = 300;

// Rows in 'sending' count as due as well: their due time is the end of the lease, so this is how
// the messages of a stopped worker are picked up again.
#define TAVELO_DUE "state IN ('queued', 'sending') AND due_at <= $1"
#define TAVELO_CLAIM_SET "UPDATE blast_recipients SET state = 'sending', attempt = attempt + 1, due_at = $2 WHERE id IN"
#define TAVELO_CLAIM_RETURNING " RETURNING id, blast_id, owner_id, phone_number, body, attempt"
// The due test is repeated outside the subquery: if two workers pick the same ids, the first moves
// due_at ahead and the second then matches none of those rows.
constexpr std::string_view claim_sql = TAVELO_CLAIM_SET " (SELECT id FROM blast_recipients WHERE " TAVELO_DUE
                                                        " ORDER BY due_at, id LIMIT $3)"
                                                        " AND " TAVELO_DUE TAVELO_CLAIM_RETURNING;
// SKIP LOCKED lets concurrent workers take different rows rather than wait for one another.
constexpr std::string_view claim_skip_locked_sql =
    TAVELO_CLAIM_SET " (SELECT id FROM blast_recipients WHERE " TAVELO_DUE
                     " ORDER BY due_at, id LIMIT $3"
                     " FOR UPDATE SKIP LOCKED) AND " TAVELO_DUE TAVELO_CLAIM_RETURNING;
#undef TAVELO_DUE
#undef TAVELO_CLAIM_SET
#undef TAVELO_CLAIM_RETURNING

constexpr std::string_view opted_out_sql =
    "SELECT COUNT(*) FROM sms_opt_outs WHERE owner_id = $1 AND phone_number = $2";
// Each outcome is written only for the claim that is still held, and the blast's counter moves
// only when it was.
constexpr std::string_view finish_sql =
    "UPDATE blast_recipients SET state = $3, finished_at = $4, last_error = $5"
    " WHERE id = $1 AND attempt = $2 AND state = 'sending'";
constexpr std::string_view requeue_sql =
    "UPDATE blast_recipients SET state = 'queued', due_at = $3, last_error = $4"
    " WHERE id = $1 AND attempt = $2 AND state = 'sending'";
// The attempt number stays raised on release, so the next claim gets a new one and can't be
// confused with this one.
constexpr std::string_view release_sql =
    "UPDATE blast_recipients SET state = 'queued', due_at = $3 WHERE id = $1 AND attempt = $2 AND state = 'sending'";
// A late opt-out moves from one counter to the other: 100 recipients and 5 opted out become 99 and
// 6, and the sum stays 105.
constexpr std::string_view count_outcomes_sql =
    "UPDATE text_blasts SET delivered_count = delivered_count + $2, failed_count = failed_count + $3,"
    " opted_out_count = opted_out_count + $4, recipient_count = recipient_count - $4 WHERE id = $1";

std::int64_t retry_delay_ms(std::int64_t attempt) {
  std::int64_t delay = first_retry_ms;
  // Attempt 1 waits 5 s, attempt 2 waits 10 s, attempt 3 waits 20 s. The loop stops once the cap
  // is reached, so a large attempt number can't overflow the delay; attempt 8 would reach 640 s
  // and is cut to 600 s.
  for (std::int64_t i = 1; i < attempt && delay < longest_retry_ms; ++i) delay *= 2;
  return std::min(delay, longest_retry_ms);
}

store::value error_text(const std::string& detail) {
  if (detail.empty()) return nullptr;
  return detail.substr(0, max_error_chars);
}

}  // namespace

claim_style claim_style_for(std::string_view database_url) {
  return database_url.starts_with("postgres") ? claim_style::skip_locked : claim_style::conditional_update;
}

result<std::vector<claimed_message>> claim_due(store::connection& conn, claim_style style, std::int64_t limit,
                                               std::int64_t now_ms) {
  auto rows = conn.query(style == claim_style::skip_locked ? claim_skip_locked_sql : claim_sql,
                         {now_ms, now_ms + claim_lease_ms, limit});
  if (!rows) return std::unexpected(rows.error());
  std::vector<claimed_message> out;
  out.reserve(rows->rows.size());
  for (const auto& r : rows->rows) {
    out.push_back({r.integer(0), r.integer(1), r.integer(2), r.text(3), r.text(4), r.integer(5)});
  }
  return out;
}

// The attempt number is left out, so a retry of a message carries the same key and a provider that
// honours such keys can drop the repeat.
std::string idempotency_key_of(const claimed_message& message) {
  return fmt::format("tavelo-blast-{}-{}", message.blast_id, message.id);
}

result<void> release_claim(store::connection& conn, const claimed_message& m, std::int64_t now_ms) {
  auto done = conn.query(release_sql, {m.id, m.attempt, now_ms});
  if (!done) return std::unexpected(done.error());
  return {};
}

result<attempt_outcome> attempt(store::connection& conn, sms::sms_sender& sender, const claimed_message& m,
                                std::int64_t now_ms) {
  using next = attempt_outcome::next;
  // Checked again just before sending, since a STOP may arrive after the blast was recorded.
  auto opted_out = conn.query(opted_out_sql, {m.owner_id, m.phone_number});
  if (!opted_out) return std::unexpected(opted_out.error());
  if (opted_out->first().integer(0) > 0) return attempt_outcome{next::opted_out, 0, {}};

  const std::string key = idempotency_key_of(m);
  auto outcome = sender.deliver({m.phone_number, m.body, key});
  switch (outcome.kind) {
    case sms::delivery::delivered:
      return attempt_outcome{next::delivered, 0, {}};
    case sms::delivery::transient_failure:
      // claim_due already raised the number, so the first try is 1; tries 1 to 7 are queued again
      // and the eighth counts as failed.
      if (m.attempt < max_attempts) {
        return attempt_outcome{next::retry, now_ms + retry_delay_ms(m.attempt), std::move(outcome.detail)};
      }
      break;
    case sms::delivery::permanent_failure:
      break;
  }
  return attempt_outcome{next::failed, 0, std::move(outcome.detail)};
}

result<void> record_outcomes(store::connection& conn, std::span<const claimed_message> messages,
                             std::span<const attempt_outcome> outcomes, std::int64_t now_ms) {
  using next = attempt_outcome::next;
  struct tally {
    std::int64_t delivered = 0;
    std::int64_t failed = 0;
    std::int64_t opted_out = 0;
  };
  std::map<std::int64_t, tally> per_blast;
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  // Outcome i belongs to message i. With fewer outcomes than messages, the remaining messages are
  // left untouched under their claims.
  for (std::size_t i = 0; i < outcomes.size() && i < messages.size(); ++i) {
    const auto& m = messages[i];
    const auto& o = outcomes[i];
    if (o.state == next::retry) {
      auto done = conn.query(requeue_sql, {m.id, m.attempt, o.due_at, error_text(o.detail)});
      if (!done) return std::unexpected(done.error());
      continue;
    }
    const std::string state = o.state == next::delivered ? "delivered"
                              : o.state == next::failed  ? "failed"
                                                         : "opted_out";
    auto done = conn.query(finish_sql, {m.id, m.attempt, state, now_ms, error_text(o.detail)});
    if (!done) return std::unexpected(done.error());
    if (done->affected != 1) continue;  // the claim lapsed and another worker holds the row now
    auto& t = per_blast[m.blast_id];
    (o.state == next::delivered ? t.delivered : o.state == next::failed ? t.failed : t.opted_out) += 1;
  }
  // One update per blast, in ascending id order as std::map iterates, so concurrent workers lock
  // shared blasts in the same order. Committing together with the row states keeps the counters in
  // step with them.
  for (const auto& [blast_id, t] : per_blast) {
    auto counted = conn.query(count_outcomes_sql, {blast_id, t.delivered, t.failed, t.opted_out});
    if (!counted) return std::unexpected(counted.error());
  }
  return tx->commit();
}

}  // namespace tavelo::blasts
