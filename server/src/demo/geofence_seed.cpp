/*
 * Gives the organiser's first few events a set of named circular zones and, for zones that are
 * switched on, alerts from that event's attendees. One connection and one transaction carry the
 * whole run: events are picked first, then for each event its guests are read once and reused for
 * its zones. The id returned for a zone ties the alerts to it. An error returns before the commit
 * at the end.
 */
#include "demo/geofence_seed.hpp"

#include <array>
#include <string>
#include <string_view>

namespace tavelo::demo {
namespace {

// The organiser's next events, then the latest past ones: the first cards of each list.
constexpr std::int64_t fenced_events = 4;
// Guests whose apps reported crossings, per zone.
constexpr std::int64_t alerting_guests = 6;
constexpr std::int64_t minute_ms = 60'000;

struct zone_plan {
  std::string_view name;
  double north_offset;  // degrees from the event's reference point
  double east_offset;
  std::int64_t radius_meters;
  bool enabled;
};
// Offsets are added to the event's reference point: the parking lot's centre lies 0.0021 degrees,
// roughly 230 m, further north. The switched-off zone stands last, so it is the one left out when
// an event gets a zone fewer.
constexpr std::array<zone_plan, 3> zones = {{
    {"Main entrance", 0.0, 0.0, 150, true},
    {"Parking lot", 0.0021, -0.0017, 400, true},
    {"VIP lounge", -0.0004, 0.0006, 40, false},
}};

// Reference points the demo events are spread over, so different events show different places.
struct place {
  double latitude;
  double longitude;
};
constexpr std::array<place, 4> places = {{
    {40.7061, -74.0037},
    {34.0522, -118.2437},
    {41.8781, -87.6298},
    {25.7617, -80.1918},
}};

// Events not yet over come first, soonest start first; past ones follow with start_at negated, so
// the latest start leads. An event with no end_at counts as over once its start has passed.
constexpr std::string_view events_sql =
    "SELECT id FROM events WHERE owner_id = $1"
    " ORDER BY CASE WHEN COALESCE(end_at, start_at) >= $2 THEN 0 ELSE 1 END,"
    " CASE WHEN COALESCE(end_at, start_at) >= $2 THEN start_at ELSE -start_at END LIMIT $3";
constexpr std::string_view insert_zone_sql =
    "INSERT INTO geofences (event_id, name, latitude, longitude, radius_meters, enabled, created_at, updated_at)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $7) RETURNING id";
constexpr std::string_view guests_sql = "SELECT user_id FROM attendees WHERE event_id = $1 ORDER BY id LIMIT $2";
constexpr std::string_view insert_alert_sql =
    "INSERT INTO geofence_alerts (geofence_id, user_id, kind, created_at) VALUES ($1, $2, $3, $4)";

}  // namespace

result<void> seed_geofences(store::database& db, std::int64_t organiser_id, std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  auto events = (*conn)->query(events_sql, {organiser_id, now_ms, fenced_events});
  if (!events) return std::unexpected(events.error());
  std::size_t index = 0;
  for (const auto& e : events->rows) {
    const std::int64_t event_id = e.integer(0);
    // fenced_events equals the number of places, so no two events share one; the modulo keeps the
    // index in range if the limit grows.
    const place& centre = places.at(index % places.size());
    // An event without attendees still gets its zones, just no alerts.
    auto guests = (*conn)->query(guests_sql, {event_id, alerting_guests});
    if (!guests) return std::unexpected(guests.error());
    // Later events carry fewer zones, so the lists differ.
    const std::size_t zone_count = zones.size() - index % 2;
    // Positions 0 and 2 get all three zones, 1 and 3 only the first two.
    for (std::size_t z = 0; z < zone_count; ++z) {
      const auto& plan = zones.at(z);
      auto zone =
          (*conn)->query(insert_zone_sql, {event_id, std::string(plan.name), centre.latitude + plan.north_offset,
                                           centre.longitude + plan.east_offset, plan.radius_meters,
                                           std::int64_t{plan.enabled ? 1 : 0}, now_ms});
      if (!zone) return std::unexpected(zone.error());
      if (!plan.enabled) continue;
      std::int64_t minutes_ago = 5;
      for (const auto& guest : guests->rows) {
        // Each guest entered; every other one has left again since.
        const bool left = guest.integer(0) % 2 == 0;
        for (std::string_view kind : {std::string_view("entered"), std::string_view("exited")}) {
          if (kind == "exited" && !left) break;
          auto alert = (*conn)->query(insert_alert_sql, {zone->first().integer(0), guest.integer(0), std::string(kind),
                                                         now_ms - minutes_ago * minute_ms});
          if (!alert) return std::unexpected(alert.error());
          minutes_ago += 7;
        }
      }
    }
    ++index;
  }
  return tx->commit();
}

}  // namespace tavelo::demo
