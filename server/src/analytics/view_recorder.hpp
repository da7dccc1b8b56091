#pragma once
// Records public page views under the per-address throttle, cheaply under a flood:
// - an address over its limit is refused from this instance's own count before any write (the
//   count in the database is never lower, so such a refusal is always right);
// - views that arrive together are written in one transaction (group commit): one lock and one
//   disk flush for the batch instead of one per view. Every request still waits for its batch's
//   commit, so an answer never claims a view that is not stored.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::analytics {

struct page_view {
  std::int64_t event_id = 0;
  std::int64_t owner_id = 0;
  std::string address_bucket;
  std::string visitor_id;
};

struct view_outcome {
  bool refused = false;  // over the address's limit; nothing but the hit was recorded
  bool new_visitor = false;
};

class view_recorder {
 public:
  // A person opens a page a few times a minute at most; a shared address (an office, a campus)
  // gets room for many people before counts look like a script inflating them.
  static constexpr std::int64_t max_views_per_address_per_minute = 120;
  static constexpr std::int64_t throttle_window_ms = 60'000;

  // Writes through conn, which the caller borrowed for its request; the batch a caller leads runs
  // on the leader's connection.
  result<view_outcome> record(store::connection& conn, const page_view& view, std::int64_t now_ms);

 private:
  struct waiting {
    const page_view* view;
    std::int64_t now_ms;
    bool done = false;
    result<view_outcome> outcome = view_outcome{};
  };
  bool over_local_limit(const std::string& bucket, std::int64_t now_ms);
  static void write_batch(store::connection& conn, std::vector<waiting*>& batch);

  std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<waiting*> queue_;
  bool writing_ = false;

  struct local_count {
    std::int64_t window = 0;
    std::int64_t hits = 0;
  };
  std::mutex local_mutex_;
  std::unordered_map<std::string, local_count> local_;
};

}  // namespace tavelo::analytics
