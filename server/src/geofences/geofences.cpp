/*
 * Parses, stores and lists geofences and reads their alerts. A request body becomes a set of
 * optional fields, where unset means "not given": creating demands the required ones, while
 * updating turns unset fields into SQL nulls that keep the stored values. Statements that return a
 * zone share one column list, which a single row mapper reads by position. Access is not checked
 * here, so callers must do that first, and creating a zone relies on the caller's transaction to
 * hold the event's lock.
 */
#include "geofences/geofences.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "http/json_fields.hpp"
#include "text/utf8.hpp"

namespace tavelo::geofences {
namespace {

// Long enough for "North car park, gate B", short enough for one line of the list.
constexpr std::size_t max_name_chars = 100;
constexpr double max_latitude = 90.0;
constexpr double max_longitude = 180.0;
// Below 10 m a phone's position is noise; past 50 km a zone covers a whole city and alerts mean nothing.
constexpr std::int64_t min_radius_meters = 10;
constexpr std::int64_t max_radius_meters = 50'000;
// A venue needs a handful of zones; the cap keeps the unpaged list small.
constexpr std::int64_t max_geofences_per_event = 100;

// The order of these columns is what from_row reads by index, so a change here needs the same
// change there.
#define TAVELO_GEOFENCE_COLUMNS "id, event_id, name, latitude, longitude, radius_meters, enabled"
// The limit equals the cap on zones per event, so a list within the cap is never cut short.
constexpr std::string_view list_sql =
    "SELECT " TAVELO_GEOFENCE_COLUMNS " FROM geofences WHERE event_id = $1 ORDER BY id LIMIT $2";
constexpr std::string_view one_sql = "SELECT " TAVELO_GEOFENCE_COLUMNS " FROM geofences WHERE id = $1";
// Takes the event row's lock on PostgreSQL (SQLite's write transaction already serialises writers),
// so that two creates cannot both see room for one more zone.
constexpr std::string_view lock_event_sql = "UPDATE events SET updated_at = updated_at WHERE id = $1";
constexpr std::string_view count_sql = "SELECT COUNT(*) FROM geofences WHERE event_id = $1";
constexpr std::string_view insert_sql =
    "INSERT INTO geofences (event_id, name, latitude, longitude, radius_meters, enabled, created_at, updated_at)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $7) RETURNING " TAVELO_GEOFENCE_COLUMNS;
// A null parameter keeps the stored value: with $5 = 200 and the other fields null, only the
// radius and updated_at change. A column therefore cannot be set to null through this statement.
constexpr std::string_view update_sql =
    "UPDATE geofences SET name = COALESCE($2, name), latitude = COALESCE($3, latitude),"
    " longitude = COALESCE($4, longitude), radius_meters = COALESCE($5, radius_meters),"
    " enabled = COALESCE($6, enabled), updated_at = $7 WHERE id = $1 RETURNING " TAVELO_GEOFENCE_COLUMNS;
constexpr std::string_view delete_sql = "DELETE FROM geofences WHERE id = $1 RETURNING id";
// The left join keeps alerts whose user row no longer exists, and the id settles the order of
// alerts made in the same millisecond.
constexpr std::string_view alerts_sql =
    "SELECT a.id, a.kind, a.created_at, u.id, u.first_name, u.last_name FROM geofence_alerts a"
    " LEFT JOIN users u ON u.id = a.user_id WHERE a.geofence_id = $1 ORDER BY a.created_at DESC, a.id DESC LIMIT $2";
#undef TAVELO_GEOFENCE_COLUMNS

geofence from_row(const store::row& r) {
  return {.id = r.integer(0),
          .event_id = r.integer(1),
          .name = r.text(2),
          .latitude = r.real(3),
          .longitude = r.real(4),
          .radius_meters = r.integer(5),
          .enabled = r.boolean(6)};
}

result<geofence> not_found(std::int64_t id) {
  return fail(status::not_found, fmt::format("Geofence {} not found", id));
}

// Tells three cases apart: absent or null gives an empty optional, a good number gives its value,
// and anything else is an error. The limit itself is allowed, so for latitude 90 and -90 pass and
// 90.5 fails.
result<std::optional<double>> optional_degrees(const nlohmann::json& body, std::string_view field, double limit) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return std::optional<double>{};
  if (!it->is_number() || !std::isfinite(it->get<double>()) || std::abs(it->get<double>()) > limit) {
    return fail(status::bad_request, fmt::format("Field '{}' must be a number from -{} to {}", field, limit, limit));
  }
  return std::optional<double>{it->get<double>()};
}

store::value nullable(const std::optional<double>& v) { return v ? store::value{*v} : store::value{nullptr}; }
store::value nullable(const std::optional<std::int64_t>& v) { return v ? store::value{*v} : store::value{nullptr}; }
// Booleans are bound as the integers 1 and 0, the same form the insert uses; an unset one becomes
// null and so differs from false.
store::value nullable(const std::optional<bool>& v) {
  return v ? store::value{std::int64_t{*v ? 1 : 0}} : store::value{nullptr};
}

}  // namespace

// Returns the first problem found and otherwise leaves absent or null fields unset. It does not
// ask for completeness, so an empty body parses well and gives no fields.
result<geofence_fields> parse_geofence_fields(const nlohmann::json& body) {
  geofence_fields out;
  auto name = http::optional_string(body, "name");
  if (!name) return std::unexpected(name.error());
  if (*name) {
    // An empty name counts as blank too, because all_of is true for an empty range. A name with
    // other characters is kept as typed, outer spaces included.
    bool blank = std::ranges::all_of(**name, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    if (blank) return fail(status::bad_request, "Field 'name' must not be empty");
    if (text::char_count(**name) > max_name_chars) {
      return fail(status::bad_request, fmt::format("Field 'name' must be at most {} characters", max_name_chars));
    }
    out.name = std::move(*name);
  }
  auto latitude = optional_degrees(body, "latitude", max_latitude);
  if (!latitude) return std::unexpected(latitude.error());
  out.latitude = *latitude;
  auto longitude = optional_degrees(body, "longitude", max_longitude);
  if (!longitude) return std::unexpected(longitude.error());
  out.longitude = *longitude;
  if (auto it = body.find("radiusMeters"); it != body.end() && !it->is_null()) {
    // The type test must come first, since reading an integer from a string would throw. 10 and
    // 50000 pass; 9, 10.5 and 50001 do not.
    if (!it->is_number_integer() || it->get<std::int64_t>() < min_radius_meters ||
        it->get<std::int64_t>() > max_radius_meters) {
      return fail(status::bad_request, fmt::format("Field 'radiusMeters' must be a whole number from {} to {}",
                                                   min_radius_meters, max_radius_meters));
    }
    out.radius_meters = it->get<std::int64_t>();
  }
  if (auto it = body.find("enabled"); it != body.end() && !it->is_null()) {
    if (!it->is_boolean()) return fail(status::bad_request, "Field 'enabled' must be true or false");
    out.enabled = it->get<bool>();
  }
  return out;
}

// 'enabled' is not asked for, because create_geofence takes a missing one as true.
result<void> check_complete(const geofence_fields& fields) {
  if (!fields.name) return fail(status::bad_request, "Field 'name' is required");
  if (!fields.latitude) return fail(status::bad_request, "Field 'latitude' is required");
  if (!fields.longitude) return fail(status::bad_request, "Field 'longitude' is required");
  if (!fields.radius_meters) return fail(status::bad_request, "Field 'radiusMeters' is required");
  return {};
}

nlohmann::json to_json(const geofence& zone) {
  return {{"id", zone.id},
          {"eventId", zone.event_id},
          {"name", zone.name},
          {"latitude", zone.latitude},
          {"longitude", zone.longitude},
          {"radiusMeters", zone.radius_meters},
          {"enabled", zone.enabled}};
}

// An event without zones gives an empty list, and so does an event id that does not exist.
result<std::vector<geofence>> list_geofences(store::connection& conn, std::int64_t event_id) {
  auto rows = conn.query(list_sql, {event_id, max_geofences_per_event});
  if (!rows) return std::unexpected(rows.error());
  std::vector<geofence> out;
  for (const auto& r : rows->rows) out.push_back(from_row(r));
  return out;
}

result<geofence> load_geofence(store::connection& conn, std::int64_t id) {
  auto rows = conn.query(one_sql, {id});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return not_found(id);
  return from_row(rows->first());
}

result<geofence> create_geofence(store::connection& conn, std::int64_t event_id, const geofence_fields& fields,
                                 std::int64_t now_ms) {
  // Repeated here although the route checks as well: the insert below dereferences these
  // optionals, which is undefined when one is empty.
  if (auto complete = check_complete(fields); !complete) return std::unexpected(complete.error());
  // The lock has to come before the count and last until the insert is committed, so the caller
  // must have a transaction open. Of two creates at 99 zones, the second then waits, counts 100
  // and is refused.
  if (auto locked = conn.query(lock_event_sql, {event_id}); !locked) return std::unexpected(locked.error());
  auto count = conn.query(count_sql, {event_id});
  if (!count) return std::unexpected(count.error());
  if (count->first().integer(0) >= max_geofences_per_event) {
    return fail(status::conflict, fmt::format("An event may have at most {} geofences", max_geofences_per_event));
  }
  auto rows =
      conn.query(insert_sql, {event_id, *fields.name, *fields.latitude, *fields.longitude, *fields.radius_meters,
                              std::int64_t{fields.enabled.value_or(true) ? 1 : 0}, now_ms});
  if (!rows) return std::unexpected(rows.error());
  return from_row(rows->first());
}

result<geofence> update_geofence(store::connection& conn, std::int64_t id, const geofence_fields& fields,
                                 std::int64_t now_ms) {
  // A single statement changes the row and returns it, so the result shows the values as stored;
  // no returned row means that the id matched nothing.
  auto rows =
      conn.query(update_sql, {id, store::nullable(fields.name), nullable(fields.latitude), nullable(fields.longitude),
                              nullable(fields.radius_meters), nullable(fields.enabled), now_ms});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return not_found(id);
  return from_row(rows->first());
}

result<void> delete_geofence(store::connection& conn, std::int64_t id) {
  auto rows = conn.query(delete_sql, {id});
  if (!rows) return std::unexpected(rows.error());
  // not_found builds a result holding a geofence, so its error is taken out to fit this method's
  // empty result.
  if (rows->empty()) return std::unexpected(not_found(id).error());
  return {};
}

// Gives newest alerts first, at most limit of them. An unknown zone yields an empty array, not an
// error, so callers check that the zone exists.
result<nlohmann::json> recent_alerts(store::connection& conn, std::int64_t geofence_id, std::int64_t limit) {
  auto rows = conn.query(alerts_sql, {geofence_id, limit});
  if (!rows) return std::unexpected(rows.error());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rows->rows) {
    nlohmann::json guest = nullptr;
    // A null user id here means that the join found no user, and the alert is then listed with
    // "user": null. For a user who was found, each name may still be null on its own.
    if (!r.is_null(3)) {
      auto text_or_null = [&r](std::size_t i) {
        return r.is_null(i) ? nlohmann::json(nullptr) : nlohmann::json(r.text(i));
      };
      guest = {{"id", r.integer(3)}, {"firstName", text_or_null(4)}, {"lastName", text_or_null(5)}};
    }
    list.push_back({{"id", r.integer(0)},
                    {"geofenceId", geofence_id},
                    {"kind", r.text(1)},
                    {"createdAt", calendar::iso_utc(r.integer(2))},
                    {"user", std::move(guest)}});
  }
  return list;
}

}  // namespace tavelo::geofences
