/*
 * Answers read-only venue lookups: a list, a single venue and the events at a venue. One column
 * list, expanded into three queries, feeds one JSON builder, so a venue looks the same in a list
 * and on its own. The caller's id goes into each query, not to hide venues but to decide which
 * events are counted or listed. Handlers return the first error they meet.
 */
#include "venues/venue_routes.hpp"

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "events/event.hpp"
#include "requests/query_string.hpp"

namespace tavelo::venues {
namespace {

// Venues are places anyone may look up; a list is capped like the event lists.
constexpr std::int64_t max_venues_per_list = 100;
// Handed to list_events as its limit. eventCount has no such cap, so a venue with 130 visible
// events reports 130 while its list is asked for at most 100.
constexpr std::int64_t max_events_per_venue_list = 100;

// eventCount counts what the caller may see there: their own events and everybody's public ones
// (the same as events::listing::at_venue).
#define TAVELO_VENUE_COLUMNS                                                                                 \
  "SELECT v.id, v.name, v.address, v.city, v.state, v.description, v.media_key, v.follower_count,"           \
  " (SELECT COUNT(*) FROM events e WHERE e.venue_id = v.id AND e.deleted_at IS NULL AND (e.owner_id = $1 OR" \
  " (e.is_public = 1 AND e.status <> 'draft' AND " TAVELO_EVENT_NOT_REJECTED("e.") "))), v.owner_id FROM venues v"
// $1 is the caller in all three queries because the event count needs it; here it also selects the
// owner's venues.
constexpr std::string_view my_venues_sql = TAVELO_VENUE_COLUMNS " WHERE v.owner_id = $1 ORDER BY v.name, v.id LIMIT $2";
// Keeps the parameter positions of my_venues_sql although $1 is used only by the event count, so
// list_venues can pass one argument list to either. The id breaks ties between equal names, which
// keeps the cut made by LIMIT stable.
constexpr std::string_view all_venues_sql = TAVELO_VENUE_COLUMNS " ORDER BY v.name, v.id LIMIT $2";
// Here $2 is the venue's id, not a limit.
constexpr std::string_view one_venue_sql = TAVELO_VENUE_COLUMNS " WHERE v.id = $2";
#undef TAVELO_VENUE_COLUMNS

// Keeps a missing column visible to clients as JSON null instead of dropping the key.
nlohmann::json or_null(const store::row& r, std::size_t i) {
  return r.is_null(i) ? nlohmann::json(nullptr) : nlohmann::json(r.text(i));
}

// Reads columns by position in the shared SELECT: 6 is media_key, 7 follower_count, 8 the event
// count and 9 owner_id. Adding or moving a column there means renumbering here.
nlohmann::json venue_json(const store::row& r, const media::public_urls& urls) {
  std::string logo = urls.venue_logo(r.text(6));
  // The same logo address is sent twice, as logo.url and as imageUrl, so the two cannot differ.
  return {{"id", r.integer(0)},         {"name", r.text(1)},      {"address", or_null(r, 2)},
          {"city", or_null(r, 3)},      {"state", or_null(r, 4)}, {"description", or_null(r, 5)},
          {"logo", {{"url", logo}}},    {"imageUrl", logo},       {"followerCount", r.integer(7)},
          {"eventCount", r.integer(8)}, {"ownerId", r.integer(9)}};
}

http::handler_result list_venues(http::context& ctx, const http::principal& caller, const media::public_urls& urls) {
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // Only the exact value "true" narrows the list; a missing parameter or another spelling lists
  // everybody's venues.
  bool mine = requests::query_param(ctx.req, "myVenues") == "true";
  auto rows = (**conn).query(mine ? my_venues_sql : all_venues_sql, {caller.user_id, max_venues_per_list});
  if (!rows) return std::unexpected(rows.error());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rows->rows) list.push_back(venue_json(r, urls));
  return http::json_response(200, list);
}

http::handler_result get_venue(http::context& ctx, const http::principal& caller, const media::public_urls& urls) {
  auto id = requests::path_id(ctx.param("id"), "Venue");
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto rows = (**conn).query(one_venue_sql, {caller.user_id, *id});
  if (!rows) return std::unexpected(rows.error());
  // No owner condition is part of the query, so an empty result means that no venue has this id.
  if (rows->empty()) return fail(status::not_found, fmt::format("Venue {} not found", *id));
  return http::json_response(200, venue_json(rows->first(), urls));
}

http::handler_result venue_events(http::context& ctx, const http::principal& caller, const media::public_urls& urls) {
  auto id = requests::path_id(ctx.param("id"), "Venue");
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // The venue's own row is not read here, so the answer for an unknown id is whatever list_events
  // gives. The caller's id goes along for the visibility rule.
  auto found = events::list_events(**conn, events::listing::at_venue, *id, max_events_per_venue_list, caller.user_id);
  if (!found) return std::unexpected(found.error());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& e : *found) list.push_back(events::to_json(e, urls));
  return http::json_response(200, list);
}

}  // namespace

void add_venue_routes(http::router& routes, const media::public_urls& urls) {
  // The lambdas copy this pointer, not the object, so urls must outlive the registered routes.
  const auto* u = &urls;
  routes.add_signed_in("GET", "/api/venues",
                       [u](http::context& ctx, const http::principal& caller) { return list_venues(ctx, caller, *u); });
  routes.add_signed_in("GET", "/api/venues/{id}",
                       [u](http::context& ctx, const http::principal& caller) { return get_venue(ctx, caller, *u); });
  routes.add_signed_in("GET", "/api/venues/{id}/events", [u](http::context& ctx, const http::principal& caller) {
    return venue_events(ctx, caller, *u);
  });
}

}  // namespace tavelo::venues
