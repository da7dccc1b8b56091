/*
 * Updates the analytics tables as views, visitors and other activity happen, for the event and for
 * its owner. Activity is added to hourly and daily sums. A visitor is recorded in two ways: a row
 * with the hour they were last seen, which keeps exact counts per hour, and a hash added to hourly
 * and daily sketches, which estimate distinct visitors per bucket. The steps are separate
 * statements with no transaction opened here, so the caller must run them inside one and roll back
 * on an error, or the tables drift apart.
 */
#include "analytics/rollups.hpp"

#include <string>

#include "analytics/visitor_sketch.hpp"
#include "calendar/civil_time.hpp"

namespace tavelo::analytics {
namespace {

// A visitor row changed under us this many times in a row means something is wrong, not busy.
constexpr int max_recency_attempts = 8;

// The upsert adds inside the database instead of reading first, so concurrent writers to one
// bucket do not overwrite each other's sums.
constexpr std::string_view add_activity_sql =
    "INSERT INTO rollups (scope, scope_id, grain, bucket_start, views, rsvps, check_ins, gross_cents, fee_cents,"
    " net_cents, transactions) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)"
    " ON CONFLICT (scope, scope_id, grain, bucket_start) DO UPDATE SET views = rollups.views + excluded.views,"
    " rsvps = rollups.rsvps + excluded.rsvps, check_ins = rollups.check_ins + excluded.check_ins,"
    " gross_cents = rollups.gross_cents + excluded.gross_cents, fee_cents = rollups.fee_cents + excluded.fee_cents,"
    " net_cents = rollups.net_cents + excluded.net_cents,"
    " transactions = rollups.transactions + excluded.transactions";

constexpr std::string_view insert_visitor_sql =
    "INSERT INTO scope_visitors (scope, scope_id, visitor_id, last_seen_hour) VALUES ($1, $2, $3, $4)"
    " ON CONFLICT (scope, scope_id, visitor_id) DO NOTHING";
constexpr std::string_view visitor_last_seen_sql =
    "SELECT last_seen_hour FROM scope_visitors WHERE scope = $1 AND scope_id = $2 AND visitor_id = $3";
// Compare-and-set, so two writers moving one visitor cannot both move the counts.
constexpr std::string_view move_visitor_sql =
    "UPDATE scope_visitors SET last_seen_hour = $4"
    " WHERE scope = $1 AND scope_id = $2 AND visitor_id = $3 AND last_seen_hour = $5";
// The amount may be negative: a visitor who moves to a later hour is taken off the old one with
// -1.
constexpr std::string_view add_recency_sql =
    "INSERT INTO visitor_recency (scope, scope_id, hour_start, visitors) VALUES ($1, $2, $3, $4)"
    " ON CONFLICT (scope, scope_id, hour_start) DO UPDATE SET visitors = visitor_recency.visitors + excluded.visitors";

// Reads the sketch and holds its row lock until commit (creating an empty one if needed), so that
// two writers merging into one sketch take turns instead of losing each other's registers.
constexpr std::string_view lock_sketch_sql =
    "INSERT INTO visitor_sketches (scope, scope_id, grain, bucket_start, registers) VALUES ($1, $2, $3, $4, '')"
    " ON CONFLICT (scope, scope_id, grain, bucket_start) DO UPDATE SET registers = visitor_sketches.registers"
    " RETURNING registers";
constexpr std::string_view store_sketch_sql =
    "UPDATE visitor_sketches SET registers = $5 WHERE scope = $1 AND scope_id = $2 AND grain = $3 AND bucket_start = "
    "$4";
constexpr std::string_view drop_old_hourly_sketches_sql =
    "DELETE FROM visitor_sketches WHERE scope = $1 AND scope_id = $2 AND grain = $3 AND bucket_start < $4";

result<void> run(store::connection& conn, std::string_view sql, std::initializer_list<store::value> params) {
  auto done = conn.query(sql, params);
  if (!done) return std::unexpected(done.error());
  return {};
}

// Answers whether the visitor is new to the scope.
result<bool> touch_recency(store::connection& conn, scope s, std::int64_t id, std::string_view visitor,
                           std::int64_t hour) {
  auto kind = static_cast<std::int64_t>(s);
  std::string visitor_text(visitor);
  auto inserted = conn.query(insert_visitor_sql, {kind, id, visitor_text, hour});
  if (!inserted) return std::unexpected(inserted.error());
  // One affected row means the insert won and the visitor is new to this scope. Zero means the row
  // already existed, and the loop below moves it forward.
  if (inserted->affected == 1) {
    if (auto ok = run(conn, add_recency_sql, {kind, id, hour, std::int64_t{1}}); !ok)
      return std::unexpected(ok.error());
    return true;
  }
  for (int attempt = 0; attempt < max_recency_attempts; ++attempt) {
    auto seen = conn.query(visitor_last_seen_sql, {kind, id, visitor_text});
    if (!seen) return std::unexpected(seen.error());
    if (seen->empty()) return fail(status::internal, "visitor row vanished");
    std::int64_t old = seen->first().integer(0);
    // A second view in the same hour, or one that arrives late with an earlier hour, changes
    // nothing, so the last-seen hour never goes back.
    if (old >= hour) return false;
    auto moved = conn.query(move_visitor_sql, {kind, id, visitor_text, hour, old});
    if (!moved) return std::unexpected(moved.error());
    // No row matched, so another writer changed the hour after it was read; read it again and
    // decide afresh.
    if (moved->affected != 1) continue;
    // A visitor last seen at 10:00 who returns at 13:00 takes one off 10:00 and adds one to 13:00.
    // Each visitor thus counts in exactly one hour, and summing the hours from a given start gives
    // the distinct visitors seen since then. Both changes must commit together with the move
    // above.
    if (auto ok = run(conn, add_recency_sql, {kind, id, old, std::int64_t{-1}}); !ok)
      return std::unexpected(ok.error());
    if (auto ok = run(conn, add_recency_sql, {kind, id, hour, std::int64_t{1}}); !ok)
      return std::unexpected(ok.error());
    return false;
  }
  return fail(status::unavailable, "visitor record kept changing; try again");
}

// Adds the hash to the sketch of the bucket that holds at_ms. The read takes the row lock, so the
// merge and the write that follow cannot lose another writer's change.
result<void> add_to_sketch(store::connection& conn, scope s, std::int64_t id, grain g, std::int64_t at_ms,
                           std::uint64_t hash) {
  auto kind = static_cast<std::int64_t>(s);
  auto grain_id = static_cast<std::int64_t>(g);
  std::int64_t bucket = grain_start(g, at_ms);
  auto found = conn.query(lock_sketch_sql, {kind, id, grain_id, bucket});
  if (!found) return std::unexpected(found.error());
  const std::string stored = found->empty() ? std::string() : found->first().text(0);
  const bool fresh = stored.empty();
  visitor_sketch sketch;
  if (!fresh) {
    if (auto decoded = visitor_sketch::decode(stored)) sketch = *decoded;
  } else if (g == grain::hour) {
    // The first visitor of a new hour also clears this scope's old hourly sketches. With a bucket
    // starting at 10:00 on the 5th, those starting before 10:00 on the 3rd go; daily sketches are
    // kept.
    if (auto ok = run(conn, drop_old_hourly_sketches_sql, {kind, id, grain_id, bucket - hourly_sketch_retention_ms});
        !ok) {
      return ok;
    }
  }
  // A hash that changes no register needs no write, which spares an update for most repeat views.
  // A fresh sketch is stored regardless of that answer.
  if (!sketch.add_hash(hash) && !fresh) return {};
  return run(conn, store_sketch_sql, {kind, id, grain_id, bucket, sketch.encode()});
}

}  // namespace

std::int64_t grain_start(grain g, std::int64_t ms) {
  return g == grain::hour ? calendar::hour_start(ms) : calendar::day_start(ms);
}

// Makes four upserts, the hour and the day bucket for the event and then for the owner, with the
// same amounts in each. Readers must therefore pick one scope and one grain; adding across them
// would count the activity more than once.
result<void> add_activity(store::connection& conn, std::int64_t event_id, std::int64_t owner_id, std::int64_t at_ms,
                          const activity& d) {
  for (auto [s, id] : {std::pair{scope::event, event_id}, std::pair{scope::owner, owner_id}}) {
    for (grain g : {grain::hour, grain::day}) {
      auto done = run(conn, add_activity_sql,
                      {static_cast<std::int64_t>(s), id, static_cast<std::int64_t>(g), grain_start(g, at_ms), d.views,
                       d.rsvps, d.check_ins, d.gross_cents, d.fee_cents, d.net_cents, d.transactions});
      if (!done) return done;
    }
  }
  return {};
}

result<bool> record_visitor(store::connection& conn, std::int64_t event_id, std::int64_t owner_id,
                            std::string_view visitor_id, std::int64_t at_ms) {
  const std::int64_t hour = calendar::hour_start(at_ms);
  // The same hash goes into all four sketches, so sketches of different buckets can be merged
  // without counting a visitor twice.
  const std::uint64_t hash = visitor_sketch::hash(visitor_id);
  bool new_to_event = false;
  for (auto [s, id] : {std::pair{scope::event, event_id}, std::pair{scope::owner, owner_id}}) {
    auto fresh = touch_recency(conn, s, id, visitor_id, hour);
    if (!fresh) return std::unexpected(fresh.error());
    // A visitor can be new to the event yet already known to the owner from another event. Only
    // the event's answer is returned.
    if (s == scope::event) new_to_event = *fresh;
    for (grain g : {grain::hour, grain::day}) {
      if (auto ok = add_to_sketch(conn, s, id, g, at_ms, hash); !ok) return std::unexpected(ok.error());
    }
  }
  return new_to_event;
}

}  // namespace tavelo::analytics
