/*
 * Gathers generated views, sign-ups, check-ins and sales in memory and writes them as rows of
 * visitor_sketches, rollups, scope_visitors and visitor_recency. An activity counts twice, for the
 * owner and for its event, which the maps tell apart by a scope number. Views pass through view,
 * which also calls add; other activity goes straight to add. Day sketches are written while views
 * come in, and the rest waits in the maps for finish, which has to be the last call.
 */
#include "demo/activity_builder.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "calendar/civil_time.hpp"

namespace tavelo::demo {

using analytics::grain;

// 255 becomes "v000000ff". The same text is hashed into the sketches and stored in the rows, so
// both name a visitor alike.
std::string visitor_text(std::uint32_t visitor) { return fmt::format("v{:08x}", visitor); }

// views_ and visitors_ take their size from the member event_ids_, which is declared, and so
// filled, before them. The parameter of nearly the same name has been moved from by then.
activity_builder::activity_builder(store::connection& conn, std::int64_t owner_id, std::vector<std::int64_t> event_ids,
                                   std::int64_t now_ms)
    : conn_(conn),
      owner_id_(owner_id),
      event_ids_(std::move(event_ids)),
      now_ms_(now_ms),
      views_(event_ids_.size(), 0),
      visitors_(event_ids_.size(), 0),
      sketch_rows_(conn, "visitor_sketches (scope, scope_id, grain, bucket_start, registers)", 5) {}

std::int64_t activity_builder::scope_kind(std::size_t scope) const {
  return static_cast<std::int64_t>(scope == 0 ? analytics::scope::owner : analytics::scope::event);
}

std::int64_t activity_builder::scope_id(std::size_t scope) const {
  return scope == 0 ? owner_id_ : event_ids_[scope - 1];
}

void activity_builder::add(std::size_t event, std::int64_t at_ms, const analytics::activity& d) {
  // One call touches four buckets: owner and event, at hour and at day grain. The owner's bucket
  // thereby sums its events.
  for (std::size_t scope : {std::size_t{0}, event + 1}) {
    for (grain g : {grain::hour, grain::day}) {
      auto& a = rollups_[{scope, static_cast<std::int64_t>(g), analytics::grain_start(g, at_ms)}];
      a.views += d.views;
      a.rsvps += d.rsvps;
      a.check_ins += d.check_ins;
      a.gross_cents += d.gross_cents;
      a.fee_cents += d.fee_cents;
      a.net_cents += d.net_cents;
      a.transactions += d.transactions;
    }
  }
}

result<void> activity_builder::flush_sketches(
    std::map<std::pair<std::size_t, std::int64_t>, analytics::visitor_sketch>& sketches, grain g) {
  for (const auto& [key, sketch] : sketches) {
    auto ok = sketch_rows_.add(
        {scope_kind(key.first), scope_id(key.first), static_cast<std::int64_t>(g), key.second, sketch.encode()});
    if (!ok) return ok;
  }
  // Emptying the map lets the next day start with new sketches; after a failed insert it is left
  // as it was.
  sketches.clear();
  return {};
}

result<void> activity_builder::view(std::size_t event, std::uint32_t visitor, std::int64_t at_ms) {
  const std::int64_t day = calendar::day_start(at_ms);
  // The first view finds an empty map, so nothing is written. A view that went back to a finished
  // day would start a second sketch, and so a second row, for the same key.
  if (day != current_day_) {
    if (auto ok = flush_sketches(day_sketches_, grain::day); !ok) return ok;
    current_day_ = day;
  }
  add(event, at_ms, {.views = 1});
  ++views_[event];
  const std::int64_t hour = calendar::hour_start(at_ms);
  const std::uint64_t hash = analytics::visitor_sketch::hash(visitor_text(visitor));
  const bool recent_hour = hour >= analytics::grain_start(grain::hour, now_ms_) - analytics::hourly_sketch_retention_ms;
  for (std::size_t scope : {std::size_t{0}, event + 1}) {
    day_sketches_[{scope, day}].add_hash(hash);
    if (recent_hour) hour_sketches_[{scope, hour}].add_hash(hash);
    // Scope 2 and visitor 7 give the key 0x200000007. An insertion means the scope had not met
    // this visitor before, which makes visitors_ an exact count of distinct visitors, unlike the
    // sketches.
    auto [it, fresh] = last_seen_hour_.try_emplace((std::uint64_t{scope} << 32) | visitor, hour);
    if (!fresh) it->second = std::max(it->second, hour);
    if (fresh && scope != 0) ++visitors_[event];
  }
  return {};
}

result<void> activity_builder::finish() {
  if (auto ok = flush_sketches(day_sketches_, grain::day); !ok) return ok;
  if (auto ok = flush_sketches(hour_sketches_, grain::hour); !ok) return ok;
  // Both sketch maps feed sketch_rows_, so its last, partly filled statement can go out only after
  // them.
  if (auto ok = sketch_rows_.flush(); !ok) return ok;

  bulk_insert rollup_rows(conn_,
                          "rollups (scope, scope_id, grain, bucket_start, views, rsvps, check_ins, gross_cents,"
                          " fee_cents, net_cents, transactions)",
                          11);
  for (const auto& [key, a] : rollups_) {
    const auto& [scope, g, bucket] = key;
    auto ok = rollup_rows.add({scope_kind(scope), scope_id(scope), g, bucket, a.views, a.rsvps, a.check_ins,
                               a.gross_cents, a.fee_cents, a.net_cents, a.transactions});
    if (!ok) return ok;
  }
  if (auto ok = rollup_rows.flush(); !ok) return ok;

  // Sorted by key, so the primary-key index grows at its end instead of splitting pages at random.
  std::vector<std::pair<std::uint64_t, std::int64_t>> visitors(last_seen_hour_.begin(), last_seen_hour_.end());
  last_seen_hour_.clear();
  std::ranges::sort(visitors, [&](const auto& a, const auto& b) {
    auto sa = a.first >> 32, sb = b.first >> 32;
    // Compares the stored column values and not the scope numbers, because event ids need not rise
    // with their index.
    if (sa != sb) return std::pair{scope_kind(sa), scope_id(sa)} < std::pair{scope_kind(sb), scope_id(sb)};
    // Fixed-width hex: the texts sort as the numbers do.
    return static_cast<std::uint32_t>(a.first) < static_cast<std::uint32_t>(b.first);
  });
  bulk_insert visitor_rows(conn_, "scope_visitors (scope, scope_id, visitor_id, last_seen_hour)", 4);
  // Counts visitors by the hour they were last seen: three visitors of one event with the same
  // last hour become one row with the count 3.
  std::map<std::pair<std::size_t, std::int64_t>, std::int64_t> recency;
  for (const auto& [key, hour] : visitors) {
    std::size_t scope = key >> 32;
    auto ok =
        visitor_rows.add({scope_kind(scope), scope_id(scope), visitor_text(static_cast<std::uint32_t>(key)), hour});
    if (!ok) return ok;
    ++recency[{scope, hour}];
  }
  if (auto ok = visitor_rows.flush(); !ok) return ok;
  bulk_insert recency_rows(conn_, "visitor_recency (scope, scope_id, hour_start, visitors)", 4);
  for (const auto& [key, count] : recency) {
    if (auto ok = recency_rows.add({scope_kind(key.first), scope_id(key.first), key.second, count}); !ok) return ok;
  }
  return recency_rows.flush();
}

}  // namespace tavelo::demo
