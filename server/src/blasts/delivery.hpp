#pragma once
// The delivery of blast messages, one recipient row at a time. A worker claims due rows (each
// claim bumps the row's attempt and holds it for a lease), sends each through the SMS sender with
// a key made from the row, and records the outcome for the claim it holds. A worker that dies
// mid-send leaves its rows claimed; once the lease runs out another worker sends them again with
// the same key, which the provider recognises, so nobody gets a message twice.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "sms/sms_sender.hpp"
#include "store/database.hpp"

namespace tavelo::blasts {

struct claimed_message {
  std::int64_t id = 0;
  std::int64_t blast_id = 0;
  std::int64_t owner_id = 0;
  std::string phone_number;
  std::string body;
  std::int64_t attempt = 0;
};

// How rows are claimed: PostgreSQL instances skip each other's locked rows instead of queueing on
// them; SQLite has one writer, so the plain conditional update suffices.
enum class claim_style { conditional_update, skip_locked };
claim_style claim_style_for(std::string_view database_url);

// Up to `limit` due rows, now held by the caller until the lease ends.
result<std::vector<claimed_message>> claim_due(store::connection& conn, claim_style style, std::int64_t limit,
                                               std::int64_t now_ms);

// The key the provider dedups by: the same for every attempt at one row.
std::string idempotency_key_of(const claimed_message& message);

// What became of one claimed message: its next state, and for a retry when it is due again.
struct attempt_outcome {
  enum class next { delivered, failed, opted_out, retry };
  next state = next::delivered;
  std::int64_t due_at = 0;  // for a retry
  std::string detail;       // the provider's answer, kept for a failure or a retry
};

// Sends one claimed message unless its number opted out meanwhile; writes nothing.
result<attempt_outcome> attempt(store::connection& conn, sms::sms_sender& sender, const claimed_message& message,
                                std::int64_t now_ms);

// Records the outcomes of claimed messages (in the same order) in one transaction, each only for
// the claim still held, and moves each blast's counters once. One commit per batch rather than per
// message keeps the counters' row from becoming the bottleneck; a crash before it only means the
// batch is sent again with the same keys.
result<void> record_outcomes(store::connection& conn, std::span<const claimed_message> messages,
                             std::span<const attempt_outcome> outcomes, std::int64_t now_ms);

// Gives a claimed row back unsent (the server is stopping), so it need not wait out the lease.
result<void> release_claim(store::connection& conn, const claimed_message& message, std::int64_t now_ms);

// How long a claim holds: longer than the calls a batch can make, each bounded by the sender's
// time-out, so a live worker keeps its rows.
inline constexpr std::int64_t claim_lease_ms = 2 * 60 * 1000;
inline constexpr std::int64_t claim_batch = 10;

}  // namespace tavelo::blasts
