#include "admin/purge_job.hpp"

#include <fmt/format.h>

#include "admin/content_moderation.hpp"

namespace tavelo::admin {
namespace {

// Rows per statement: small enough that no delete holds its locks for long.
constexpr std::int64_t batch_rows = 500;

// Likes, comments and media go with their post, and an event's attendees, views and posts' links
// with the event (foreign keys); both conditions read the partial *_deleted indexes.
constexpr std::string_view purge_sql[] = {
    "DELETE FROM posts WHERE id IN (SELECT id FROM posts WHERE deleted_at < $1 LIMIT $2)",
    "DELETE FROM events WHERE id IN (SELECT e.id FROM events e WHERE e.deleted_at < $1"
    " AND NOT EXISTS (SELECT 1 FROM orders o WHERE o.event_id = e.id) LIMIT $2)",
};

}  // namespace

result<std::int64_t> purge_deleted(store::database& db, std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  std::int64_t removed = 0;
  for (auto sql : purge_sql) {
    for (;;) {
      auto done = (*conn)->query(sql, {now_ms - restore_window_ms, batch_rows});
      if (!done) return std::unexpected(done.error());
      removed += done->affected;
      if (done->affected < batch_rows) break;
    }
  }
  return removed;
}

purge_job::purge_job(store::database& db, const clock& time, std::chrono::seconds every)
    : db_(db), time_(time), every_(every), thread_([this](std::stop_token stop) { run(stop); }) {}

purge_job::~purge_job() {
  thread_.request_stop();
  wake_.notify_all();
}

void purge_job::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (wake_.wait_for(lock, stop, every_, [] { return false; })) break;
    if (stop.stop_requested()) break;
    lock.unlock();
    auto removed = purge_deleted(db_, time_.now_ms());
    if (!removed) {
      fmt::print(stderr, "warning: purging deleted events and posts failed: {}\n", describe(removed.error()));
    } else if (*removed > 0) {
      fmt::print(stderr, "purged {} deleted events and posts\n", *removed);
    }
    lock.lock();
  }
}

}  // namespace tavelo::admin
