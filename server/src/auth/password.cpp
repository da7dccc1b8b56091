#include "auth/password.hpp"

#include <sodium.h>

#include <fmt/format.h>

#include "core/retry_time.hpp"
#include "core/work_gate.hpp"

namespace tavelo::auth {
namespace {

// NIST SP 800-63B minimum; the upper bound keeps the hashing cost bounded per request.
constexpr std::size_t min_password_chars = 8;
constexpr std::size_t max_password_bytes = 256;
constexpr std::int64_t minute_ms = 60 * 1000;
// A person sets a password once, perhaps twice to correct it; more than this in a minute is a
// script, and each try costs a hash.
constexpr std::int64_t max_attempts_per_window = 3;
constexpr std::int64_t attempt_window_ms = minute_ms;
// Two hashes at once hold 128 MiB and two cores at most; two more may wait their turn briefly
// (a hash takes a fraction of a second), and anyone later is asked to retry rather than hold a
// request worker.
constexpr work_gate_limits hashing_limits{2, 2, std::chrono::seconds(3)};

// Takes the user's row lock for the rest of the transaction (see the rate_keys table).
constexpr std::string_view lock_user_sql =
    "INSERT INTO rate_keys (rate_key, touched_at) VALUES ($1, $2)"
    " ON CONFLICT (rate_key) DO UPDATE SET touched_at = excluded.touched_at";
constexpr std::string_view recent_attempts_sql =
    "SELECT COUNT(*), MIN(created_at) FROM password_attempts WHERE user_id = $1 AND created_at > $2";
constexpr std::string_view drop_old_attempts_sql =
    "DELETE FROM password_attempts WHERE user_id = $1 AND created_at <= $2";
constexpr std::string_view record_attempt_sql =
    "INSERT INTO password_attempts (user_id, created_at) VALUES ($1, $2) RETURNING id";
constexpr std::string_view forget_attempt_sql = "DELETE FROM password_attempts WHERE id = $1";
constexpr std::string_view store_hash_sql = "UPDATE users SET password_hash = $2, updated_at = $3 WHERE id = $1";

// One per process: what it bounds is this process's memory and cores.
work_gate& hashing_gate() {
  static work_gate gate("password hashing", hashing_limits);
  return gate;
}

// 429 when the user has no tries left in the window.
result<void> check_allowance(store::connection& conn, std::int64_t user_id, std::int64_t now_ms) {
  auto recent = conn.query(recent_attempts_sql, {user_id, now_ms - attempt_window_ms});
  if (!recent) return std::unexpected(recent.error());
  if (recent->first().integer(0) < max_attempts_per_window) return {};
  const std::int64_t oldest = recent->first().integer(1);
  return fail(status::too_many_requests,
              fmt::format("Too many password changes: at most {} a minute; {}", max_attempts_per_window,
                          try_again_in(oldest + attempt_window_ms - now_ms)));
}

// Counts this attempt against the user's allowance and answers its row, or 429.
result<std::int64_t> count_attempt(store::connection& conn, std::int64_t user_id, std::int64_t now_ms) {
  // A read first, so that a client looping past the limit is refused without taking the write
  // lock; then again under the user's lock, which is what holds the limit.
  if (auto allowed = check_allowance(conn, user_id, now_ms); !allowed) return std::unexpected(allowed.error());
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  if (auto locked = conn.query(lock_user_sql, {fmt::format("password:{}", user_id), now_ms}); !locked) {
    return std::unexpected(locked.error());
  }
  if (auto allowed = check_allowance(conn, user_id, now_ms); !allowed) return std::unexpected(allowed.error());
  if (auto dropped = conn.query(drop_old_attempts_sql, {user_id, now_ms - attempt_window_ms}); !dropped) {
    return std::unexpected(dropped.error());
  }
  auto recorded = conn.query(record_attempt_sql, {user_id, now_ms});
  if (!recorded) return std::unexpected(recorded.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return recorded->first().integer(0);
}

result<void> forget_attempt(store::connection& conn, std::int64_t attempt_id) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  if (auto forgotten = conn.query(forget_attempt_sql, {attempt_id}); !forgotten) {
    return std::unexpected(forgotten.error());
  }
  return tx->commit();
}

result<std::string> hash_password(const std::string& password) {
  auto turn = hashing_gate().enter();
  if (!turn) return std::unexpected(turn.error());
  char hash[crypto_pwhash_STRBYTES];
  // Interactive limits: about 64 MiB and well under a second per hash on a server core.
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return fail(status::unavailable, "Not enough memory to hash the password; try again");
  }
  return std::string(hash);
}

}  // namespace

result<void> set_password(store::connection& conn, std::int64_t user_id, const std::string& password,
                          std::int64_t now_ms) {
  if (password.size() < min_password_chars || password.size() > max_password_bytes) {
    return fail(status::bad_request,
                fmt::format("Password must be {} to {} characters long", min_password_chars, max_password_bytes));
  }
  if (sodium_init() < 0) return fail(status::internal, "libsodium failed to initialise");
  auto attempt = count_attempt(conn, user_id, now_ms);
  if (!attempt) return std::unexpected(attempt.error());
  auto hash = hash_password(password);
  if (!hash) {
    // A busy server is no fault of the user's: the try does not count. Should forgetting it fail
    // too, the user only waits out the minute.
    if (auto forgotten = forget_attempt(conn, *attempt); !forgotten) {
      fmt::print(stderr, "warning: could not forget a password attempt: {}\n", describe(forgotten.error()));
    }
    return std::unexpected(hash.error());
  }
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto stored = conn.query(store_hash_sql, {user_id, *hash, now_ms});
  if (!stored) return std::unexpected(stored.error());
  return tx->commit();
}

bool password_matches(const std::string& stored_hash, const std::string& password) {
  if (sodium_init() < 0) return false;
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace tavelo::auth
