/*
 * Turns geofence requests into calls on the geofence store, checking input first and access
 * second. Every route needs the manage_geofences capability on the zone's event, including the two
 * that only read. Writes open a transaction, take the access check in its locking form, change the
 * row and commit, so the check and the change belong to one unit. Reads use the plain check
 * without a transaction. Routes addressed by a zone id find the event through the stored zone,
 * never from the request.
 */
#include "geofences/geofence_routes.hpp"

#include <fmt/format.h>

#include "events/event_access.hpp"
#include "geofences/geofences.hpp"
#include "requests/query_string.hpp"

namespace tavelo::geofences {
namespace {

// The team reads the latest alerts of a zone; older ones stay stored but are not paged through.
constexpr std::int64_t max_alerts_per_list = 50;

using events::capability;

// The check a read makes, and the one a write makes inside its transaction.
enum class intent { read, change };

// Both branches ask for the same capability; only the locking differs. The change form belongs
// inside an open transaction, because a row lock lasts only until its transaction ends.
result<events::event> event_for(store::connection& conn, std::int64_t event_id, std::int64_t user_id, intent how) {
  return how == intent::change ? events::lock_event_for(conn, event_id, user_id, capability::manage_geofences)
                               : events::load_event_for(conn, event_id, user_id, capability::manage_geofences);
}

// The zone when the caller may manage its event's geofences. A zone of an event the caller cannot
// see reads as a zone that does not exist, so ids reveal nothing about other organisers' events.
result<geofence> load_zone_for(store::connection& conn, std::int64_t id, std::int64_t user_id, intent how) {
  // The zone has to be loaded before the access check, since only its row tells which event to
  // check.
  auto zone = load_geofence(conn, id);
  if (!zone) return std::unexpected(zone.error());
  auto e = event_for(conn, zone->event_id, user_id, how);
  if (!e) {
    // Only not found is reworded, to the same text a missing zone gets. Other errors, such as a
    // refused role or a failed query, pass through unchanged.
    if (e.error().code == status::not_found) return fail(status::not_found, fmt::format("Geofence {} not found", id));
    return std::unexpected(e.error());
  }
  return zone;
}

http::handler_result list_route(http::context& ctx, const http::principal& caller) {
  // The default 0 lies below the smallest accepted id, 1, so a 0 here means that the parameter was
  // left out.
  auto event_id = requests::query_integer(ctx.req, "eventId", 0, 1, INT64_MAX);
  if (!event_id) return std::unexpected(event_id.error());
  if (*event_id == 0) return fail(status::bad_request, "Parameter 'eventId' is required");
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto e = event_for(**conn, *event_id, caller.user_id, intent::read);
  if (!e) return std::unexpected(e.error());
  auto zones = list_geofences(**conn, e->id);
  if (!zones) return std::unexpected(zones.error());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& zone : *zones) list.push_back(to_json(zone));
  return http::json_response(200, list);
}

http::handler_result create_route(const clock& time, http::context& ctx, const http::principal& caller) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto event_field = body->find("eventId");
  if (event_field == body->end() || event_field->is_null()) {
    return fail(status::bad_request, "Field 'eventId' is required");
  }
  // The type is tested before the value is read: 7 passes, while 7.0, "7" and 0 are refused.
  if (!event_field->is_number_integer() || event_field->get<std::int64_t>() <= 0) {
    return fail(status::bad_request, "Field 'eventId' must be an event's id");
  }
  auto fields = parse_geofence_fields(*body);
  if (!fields) return std::unexpected(fields.error());
  // A new zone needs all its required fields, unlike an update; checking here answers an
  // incomplete body before a connection is taken.
  if (auto complete = check_complete(*fields); !complete) return std::unexpected(complete.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // The access is checked inside the write transaction, so a member removed meanwhile writes nothing.
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  auto e = event_for(**conn, event_field->get<std::int64_t>(), caller.user_id, intent::change);
  if (!e) return std::unexpected(e.error());
  auto zone = create_geofence(**conn, e->id, *fields, time.now_ms());
  if (!zone) return std::unexpected(zone.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return http::json_response(201, to_json(*zone));
}

// Serves both PATCH routes. With toggle set, only 'enabled' is read from the body and it is
// required; otherwise any subset of the zone's fields may be sent. Both end in the same update,
// where unset fields keep their stored values.
http::handler_result update_route(const clock& time, http::context& ctx, const http::principal& caller, bool toggle) {
  auto id = requests::path_id(ctx.param("id"), "Geofence");
  if (!id) return std::unexpected(id.error());
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  geofence_fields fields;
  // The toggle sets the state it is given instead of flipping the stored one, so repeating the
  // same request leaves the zone as it was. Other fields in the body are ignored.
  if (toggle) {
    auto it = body->find("enabled");
    if (it == body->end() || !it->is_boolean())
      return fail(status::bad_request, "Field 'enabled' must be true or false");
    fields.enabled = it->get<bool>();
  } else {
    // Refused even when null or equal to the current event, so a caller is never left thinking
    // that the zone was moved.
    if (body->contains("eventId")) return fail(status::bad_request, "Field 'eventId' cannot be changed");
    auto parsed = parse_geofence_fields(*body);
    if (!parsed) return std::unexpected(parsed.error());
    fields = std::move(*parsed);
  }
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  // Runs after the transaction has begun, so the access it confirms is locked together with the
  // update that follows.
  auto zone = load_zone_for(**conn, *id, caller.user_id, intent::change);
  if (!zone) return std::unexpected(zone.error());
  auto updated = update_geofence(**conn, zone->id, fields, time.now_ms());
  if (!updated) return std::unexpected(updated.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return http::json_response(200, to_json(*updated));
}

http::handler_result delete_route(http::context& ctx, const http::principal& caller) {
  auto id = requests::path_id(ctx.param("id"), "Geofence");
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  auto zone = load_zone_for(**conn, *id, caller.user_id, intent::change);
  if (!zone) return std::unexpected(zone.error());
  // A zone that disappeared after it was loaded comes back from here as not found, and the commit
  // is not reached.
  if (auto done = delete_geofence(**conn, zone->id); !done) return std::unexpected(done.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return http::json_response(200, {{"deleted", true}});
}

http::handler_result alerts_route(http::context& ctx, const http::principal& caller) {
  auto id = requests::path_id(ctx.param("id"), "Geofence");
  if (!id) return std::unexpected(id.error());
  // The cap is also the default: without a limit the caller gets up to 50 alerts, and a smaller
  // number such as 10 narrows that.
  auto limit = requests::query_integer(ctx.req, "limit", max_alerts_per_list, 1, max_alerts_per_list);
  if (!limit) return std::unexpected(limit.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // Loading the zone first makes an unknown id a 404 instead of an empty list of alerts.
  auto zone = load_zone_for(**conn, *id, caller.user_id, intent::read);
  if (!zone) return std::unexpected(zone.error());
  auto alerts = recent_alerts(**conn, zone->id, *limit);
  if (!alerts) return std::unexpected(alerts.error());
  return http::json_response(200, *alerts);
}

}  // namespace

// The handlers that write timestamps capture the clock by reference, so it must outlive the
// router. Deleting and the two reads need no time and capture nothing.
void add_geofence_routes(http::router& routes, const clock& time) {
  routes.add_signed_in("GET", "/api/geofences",
                       [](http::context& ctx, const http::principal& caller) { return list_route(ctx, caller); });
  routes.add_signed_in("POST", "/api/geofences", [&time](http::context& ctx, const http::principal& caller) {
    return create_route(time, ctx, caller);
  });
  routes.add_signed_in("PATCH", "/api/geofences/{id}", [&time](http::context& ctx, const http::principal& caller) {
    return update_route(time, ctx, caller, false);
  });
  routes.add_signed_in(
      "PATCH", "/api/geofences/{id}/toggle",
      [&time](http::context& ctx, const http::principal& caller) { return update_route(time, ctx, caller, true); });
  routes.add_signed_in("DELETE", "/api/geofences/{id}",
                       [](http::context& ctx, const http::principal& caller) { return delete_route(ctx, caller); });
  routes.add_signed_in("GET", "/api/geofences/{id}/alerts",
                       [](http::context& ctx, const http::principal& caller) { return alerts_route(ctx, caller); });
}

}  // namespace tavelo::geofences
