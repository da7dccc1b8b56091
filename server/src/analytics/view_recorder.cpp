#include "analytics/view_recorder.hpp"

#include "analytics/rollups.hpp"
#include "calendar/civil_time.hpp"

namespace tavelo::analytics {
namespace {

// The local counts forget old windows once this many addresses are held, and forget everything
// when the current window alone fills them (they only refuse early; the database keeps the count).
constexpr std::size_t max_local_addresses = 100'000;
// Views in one transaction; past this a batch would hold the write lock too long.
constexpr std::size_t max_batch_views = 256;
// Throttle rows of an address older than this go when its next window begins.
constexpr std::int64_t throttle_retention_ms = 3'600'000;

constexpr std::string_view count_hit_sql =
    "INSERT INTO link_view_throttle (client_address, window_start, hits) VALUES ($1, $2, 1)"
    " ON CONFLICT (client_address, window_start) DO UPDATE SET hits = link_view_throttle.hits + 1 RETURNING hits";
constexpr std::string_view drop_old_windows_sql =
    "DELETE FROM link_view_throttle WHERE client_address = $1 AND window_start < $2";
constexpr std::string_view insert_view_sql =
    "INSERT INTO link_views (event_id, visitor_id, viewed_at) VALUES ($1, $2, $3)";
constexpr std::string_view count_view_sql =
    "UPDATE events SET view_count = view_count + 1, visitor_count = visitor_count + $2 WHERE id = $1";

std::int64_t window_of(std::int64_t now_ms) {
  return calendar::floor_div(now_ms, view_recorder::throttle_window_ms) * view_recorder::throttle_window_ms;
}

result<view_outcome> write_one(store::connection& c, const page_view& v, std::int64_t now) {
  const std::int64_t window = window_of(now);
  auto hits = c.query(count_hit_sql, {v.address_bucket, window});
  if (!hits) return std::unexpected(hits.error());
  const std::int64_t count = hits->first().integer(0);
  if (count == 1) {
    if (auto dropped = c.query(drop_old_windows_sql, {v.address_bucket, window - throttle_retention_ms}); !dropped) {
      return std::unexpected(dropped.error());
    }
  }
  // The refused hit still counts, so a flood stays refused for the rest of the minute.
  if (count > view_recorder::max_views_per_address_per_minute) return view_outcome{true, false};

  if (auto inserted = c.query(insert_view_sql, {v.event_id, v.visitor_id, now}); !inserted) {
    return std::unexpected(inserted.error());
  }
  auto fresh = record_visitor(c, v.event_id, v.owner_id, v.visitor_id, now);
  if (!fresh) return std::unexpected(fresh.error());
  if (auto counted = c.query(count_view_sql, {v.event_id, std::int64_t{*fresh ? 1 : 0}}); !counted) {
    return std::unexpected(counted.error());
  }
  if (auto rolled = add_activity(c, v.event_id, v.owner_id, now, {.views = 1}); !rolled) {
    return std::unexpected(rolled.error());
  }
  return view_outcome{false, *fresh};
}

}  // namespace

bool view_recorder::over_local_limit(const std::string& bucket, std::int64_t now_ms) {
  const std::int64_t window = window_of(now_ms);
  std::lock_guard lock(local_mutex_);
  if (local_.size() >= max_local_addresses) {
    std::erase_if(local_, [&](const auto& e) { return e.second.window != window; });
    // Otherwise every later view would walk the whole map again.
    if (local_.size() >= max_local_addresses / 2) local_.clear();
  }
  auto& entry = local_[bucket];
  if (entry.window != window) entry = {window, 0};
  return ++entry.hits > max_views_per_address_per_minute;
}

void view_recorder::write_batch(store::connection& conn, std::vector<waiting*>& batch) {
  auto fail_all = [&](const error& e) {
    for (auto* w : batch) w->outcome = std::unexpected(e);
  };
  auto tx = store::transaction::begin(conn);
  if (!tx) return fail_all(tx.error());
  for (auto* w : batch) {
    auto outcome = write_one(conn, *w->view, w->now_ms);
    if (!outcome) return fail_all(outcome.error());
    w->outcome = *outcome;
  }
  if (auto committed = tx->commit(); !committed) fail_all(committed.error());
}

result<view_outcome> view_recorder::record(store::connection& conn, const page_view& view, std::int64_t now_ms) {
  if (over_local_limit(view.address_bucket, now_ms)) return view_outcome{true, false};

  waiting me{&view, now_ms};
  std::unique_lock lock(mutex_);
  queue_.push_back(&me);
  while (!me.done) {
    if (writing_) {
      finished_.wait(lock);
      continue;
    }
    // Nobody is writing: lead the next batch, which includes this view.
    writing_ = true;
    const std::size_t take = std::min(queue_.size(), max_batch_views);
    std::vector<waiting*> batch(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(take));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(take));
    lock.unlock();
    write_batch(conn, batch);
    lock.lock();
    for (auto* w : batch) w->done = true;
    writing_ = false;
    finished_.notify_all();
  }
  return me.outcome;
}

}  // namespace tavelo::analytics
