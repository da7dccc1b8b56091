#include "maintenance/pruning.hpp"

#include <fmt/format.h>

#include "uploads/upload_pruning.hpp"

namespace tavelo::maintenance {
namespace {

constexpr std::int64_t minute_ms = 60 * 1000;
constexpr std::int64_t hour_ms = 60 * minute_ms;
constexpr std::int64_t day_ms = 24 * hour_ms;
// Code rows feed the hourly send limits; a day keeps them well past any window that reads them.
constexpr std::int64_t code_retention_ms = day_ms;
// Throttle windows are a minute long; an hour is far past the newest one a request reads.
constexpr std::int64_t throttle_retention_ms = hour_ms;
// A session whose refresh tokens have all expired (they live 30 days from their last use) can never
// be used again.
constexpr std::int64_t idle_session_lifetime_ms = 30 * day_ms;
// The sealed successor of a rotated refresh token is only needed within the replay grace.
constexpr std::int64_t sealed_successor_lifetime_ms = 5 * minute_ms;
// Clients retry a request within minutes; a month is far past any retry that an Idempotency-Key
// must still answer from the first run.
constexpr std::int64_t idempotency_key_lifetime_ms = 30 * day_ms;
// Rows per statement: small enough that no delete holds its locks for long.
constexpr std::int64_t batch_rows = 1000;

struct prune_step {
  std::string_view sql;
  std::int64_t older_than_ms;  // rows before now minus this go
};
// Each statement deletes (or clears) at most batch_rows rows chosen by an indexed condition.
constexpr prune_step steps[] = {
    {"DELETE FROM otp_codes WHERE id IN (SELECT id FROM otp_codes WHERE created_at < $1 LIMIT $2)", code_retention_ms},
    {"DELETE FROM rate_keys WHERE rate_key IN (SELECT rate_key FROM rate_keys WHERE touched_at < $1 LIMIT $2)",
     code_retention_ms},
    {"DELETE FROM link_view_throttle WHERE (client_address, window_start) IN (SELECT client_address, window_start"
     " FROM link_view_throttle WHERE window_start < $1 LIMIT $2)",
     throttle_retention_ms},
    {"DELETE FROM access_tokens WHERE token_hash IN (SELECT token_hash FROM access_tokens WHERE expires_at <= $1"
     " LIMIT $2)",
     0},
    {"DELETE FROM refresh_tokens WHERE token_hash IN (SELECT token_hash FROM refresh_tokens WHERE expires_at <= $1"
     " LIMIT $2)",
     0},
    {"UPDATE refresh_tokens SET successor_sealed = NULL WHERE token_hash IN (SELECT token_hash FROM refresh_tokens"
     " WHERE successor_sealed IS NOT NULL AND rotated_at < $1 LIMIT $2)",
     sealed_successor_lifetime_ms},
    {"DELETE FROM sessions WHERE id IN (SELECT id FROM sessions WHERE last_used_at < $1 LIMIT $2)",
     idle_session_lifetime_ms},
    {"DELETE FROM idempotent_requests WHERE (user_id, idempotency_key) IN (SELECT user_id, idempotency_key"
     " FROM idempotent_requests WHERE created_at < $1 LIMIT $2)",
     idempotency_key_lifetime_ms},
};

}  // namespace

result<std::int64_t> prune_expired(store::database& db, std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  std::int64_t removed = 0;
  for (const auto& step : steps) {
    for (;;) {
      auto done = (*conn)->query(step.sql, {now_ms - step.older_than_ms, batch_rows});
      if (!done) return std::unexpected(done.error());
      removed += done->affected;
      if (done->affected < batch_rows) break;
    }
  }
  return removed;
}

pruner::pruner(store::database& db, const clock& time, std::chrono::seconds every, uploads::object_storage& storage)
    : db_(db), time_(time), every_(every), storage_(storage), thread_([this](std::stop_token stop) { run(stop); }) {}

pruner::~pruner() {
  thread_.request_stop();
  wake_.notify_all();
}

void pruner::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (wake_.wait_for(lock, stop, every_, [] { return false; })) break;
    if (stop.stop_requested()) break;
    lock.unlock();
    auto removed = prune_expired(db_, time_.now_ms());
    if (removed) {
      if (auto files = uploads::prune_abandoned_uploads(db_, storage_, time_.now_ms()); files) {
        *removed += *files;
      } else {
        removed = std::unexpected(files.error());
      }
    }
    if (!removed) {
      fmt::print(stderr, "warning: pruning expired rows failed: {}\n", describe(removed.error()));
    } else if (*removed > 0) {
      fmt::print(stderr, "pruned {} expired rows\n", *removed);
    }
    lock.lock();
  }
}

}  // namespace tavelo::maintenance
