#pragma once
// Geofences: circles on the map around a point near an event. A guest's app that reports entering
// one leaves an alert row, which the event's team reads back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::geofences {

struct geofence {
  std::int64_t id = 0;
  std::int64_t event_id = 0;
  std::string name;
  double latitude = 0;
  double longitude = 0;
  std::int64_t radius_meters = 0;
  bool enabled = true;
};

// The fields a create or an edit carries; an edit leaves what is absent unchanged.
struct geofence_fields {
  std::optional<std::string> name;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<std::int64_t> radius_meters;
  std::optional<bool> enabled;
};

// Reads the writable fields of a body; 400 naming the first bad field.
result<geofence_fields> parse_geofence_fields(const nlohmann::json& body);
// A create needs every field but `enabled` (on by default).
result<void> check_complete(const geofence_fields& fields);

nlohmann::json to_json(const geofence& zone);

// The zones of one event, oldest first.
result<std::vector<geofence>> list_geofences(store::connection& conn, std::int64_t event_id);
// The zone whatever its event; 404 when it does not exist.
result<geofence> load_geofence(store::connection& conn, std::int64_t id);
// The writes run inside the caller's write transaction, which checked the caller's access first
// (events::lock_event_for). A create answers 409 once the event holds the most zones it may.
result<geofence> create_geofence(store::connection& conn, std::int64_t event_id, const geofence_fields& fields,
                                 std::int64_t now_ms);
result<geofence> update_geofence(store::connection& conn, std::int64_t id, const geofence_fields& fields,
                                 std::int64_t now_ms);
result<void> delete_geofence(store::connection& conn, std::int64_t id);

// The newest alerts of one zone, newest first.
result<nlohmann::json> recent_alerts(store::connection& conn, std::int64_t geofence_id, std::int64_t limit);

}  // namespace tavelo::geofences
