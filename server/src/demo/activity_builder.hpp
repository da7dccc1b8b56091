#pragma once
// Roll-ups of a generated data set, computed in memory and written in bulk: the same tables and
// the same rules as the live writers in analytics/rollups, without one statement per event.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "analytics/rollups.hpp"
#include "analytics/visitor_sketch.hpp"
#include "core/error.hpp"
#include "demo/bulk_insert.hpp"
#include "store/database.hpp"

namespace tavelo::demo {

// Visitor ids of generated views: a number in a fixed text form.
std::string visitor_text(std::uint32_t visitor);

class activity_builder {
 public:
  // All events belong to one owner; `event_ids[i]` is event i's id.
  activity_builder(store::connection& conn, std::int64_t owner_id, std::vector<std::int64_t> event_ids,
                   std::int64_t now_ms);

  void add(std::size_t event, std::int64_t at_ms, const analytics::activity& delta);
  // Views must come in time order: each finished day's sketches are written as the next begins.
  result<void> view(std::size_t event, std::uint32_t visitor, std::int64_t at_ms);
  // Writes roll-ups, the remaining sketches, visitors and their recency.
  result<void> finish();

  std::int64_t views_of(std::size_t event) const { return views_[event]; }
  std::int64_t visitors_of(std::size_t event) const { return visitors_[event]; }

 private:
  // Scope 0 is the owner; scope 1 + i is event i.
  std::int64_t scope_kind(std::size_t scope) const;
  std::int64_t scope_id(std::size_t scope) const;
  result<void> flush_sketches(std::map<std::pair<std::size_t, std::int64_t>, analytics::visitor_sketch>& sketches,
                              analytics::grain g);

  store::connection& conn_;
  std::int64_t owner_id_;
  std::vector<std::int64_t> event_ids_;
  std::int64_t now_ms_;
  std::map<std::tuple<std::size_t, std::int64_t, std::int64_t>, analytics::activity> rollups_;
  std::map<std::pair<std::size_t, std::int64_t>, analytics::visitor_sketch> day_sketches_;
  std::map<std::pair<std::size_t, std::int64_t>, analytics::visitor_sketch> hour_sketches_;
  std::int64_t current_day_ = 0;
  std::unordered_map<std::uint64_t, std::int64_t> last_seen_hour_;  // (scope << 32 | visitor) -> hour
  std::vector<std::int64_t> views_;
  std::vector<std::int64_t> visitors_;
  bulk_insert sketch_rows_;
};

}  // namespace tavelo::demo
