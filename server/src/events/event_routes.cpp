/*
 * Answers the HTTP requests that list, read, create and edit events, take RSVPs, page through the
 * guest list and check guests in. Each handler reads its path, query and body before it asks the
 * context for a connection, so malformed input is refused without one. It then hands the caller's
 * id to the functions that load or write, and passes their failures on unchanged. add_event_routes
 * ties the handlers to their paths and lends them the clock and the URL settings.
 */
#include "events/event_routes.hpp"

#include <algorithm>

#include "events/attendees.hpp"
#include "events/event.hpp"
#include "events/event_access.hpp"
#include "events/event_input.hpp"
#include "events/event_writes.hpp"
#include "requests/query_string.hpp"

namespace tavelo::events {
namespace {

// The organiser's list shows at most this many; the dashboard asks for statistics of each.
constexpr std::int64_t max_events_per_list = 100;
// Together with max_attendee_page this bounds the paging at 100,000 pages of 100, ten million rows
// in.
constexpr std::int64_t max_attendees_per_page = 100;
constexpr std::int64_t default_attendees_per_page = 30;
// Past this, offset paging reads too far; a search narrows better.
constexpr std::int64_t max_attendee_page = 100'000;
// Compared with size(), which counts bytes, so a search with accented letters in UTF-8 reaches it
// before 100 letters.
constexpr std::size_t max_search_chars = 100;

// Shared by all the list routes. `key` is the owner's id for the two listings by owner and 0 for
// all_public; the caller's id travels separately because the owner asked about may be somebody
// else.
http::handler_result event_list(http::context& ctx, const http::principal& caller, const media::public_urls& urls,
                                listing which, std::int64_t key) {
  // The default equals the maximum, so a request without a limit gets up to 100 events.
  auto limit = requests::query_integer(ctx.req, "limit", max_events_per_list, 1, max_events_per_list);
  if (!limit) return std::unexpected(limit.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto found = list_events(**conn, which, key, *limit, caller.user_id);
  if (!found) return std::unexpected(found.error());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& e : *found) list.push_back(to_json(e, urls));
  return http::json_response(200, {{"events", std::move(list)}});
}

http::handler_result list_route(http::context& ctx, const http::principal& caller, const media::public_urls& urls) {
  const std::int64_t me = caller.user_id;
  // Wins over ownerId when both are given. Any value but "true" falls through to the tests below.
  if (requests::query_param(ctx.req, "myEvents") == "true") return event_list(ctx, caller, urls, listing::owned_by, me);
  // Presence is tested first because a missing ownerId selects another listing, not a default
  // owner.
  if (auto owner = requests::query_param(ctx.req, "ownerId")) {
    auto id = requests::query_integer(ctx.req, "ownerId", 0, 1, INT64_MAX);
    if (!id) return std::unexpected(id.error());
    // Caller 7 asking for ownerId=7 gets the same list as with myEvents=true; asking for ownerId=9
    // gets the public_of_owner listing.
    return event_list(ctx, caller, urls, *id == me ? listing::owned_by : listing::public_of_owner, *id);
  }
  return event_list(ctx, caller, urls, listing::all_public, 0);
}

http::handler_result get_event(http::context& ctx, const http::principal& caller, const media::public_urls& urls) {
  auto id = requests::path_id(ctx.param("id"), "Event");
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto e = load_readable_event(**conn, *id, caller.user_id);
  if (!e) return std::unexpected(e.error());
  // Asked after the load has succeeded, so a caller who may not read the event gets the not-found
  // answer and nothing about registrations. The flag depends on the caller, which to_json is not
  // told, so it is added to the answer here.
  auto registered = is_registered(**conn, e->id, caller.user_id);
  if (!registered) return std::unexpected(registered.error());
  auto answer = to_json(*e, urls);
  answer["isUserRegistered"] = *registered;
  return http::json_response(200, answer);
}

// Creation and editing differ in the id, the write function and the success code. With `create`
// the path has no id, and `id` stays 0 and unused.
http::handler_result write_event(const clock& time, http::context& ctx, const http::principal& caller,
                                 const media::public_urls& urls, bool create) {
  std::int64_t id = 0;
  if (!create) {
    auto parsed = requests::path_id(ctx.param("id"), "Event");
    if (!parsed) return std::unexpected(parsed.error());
    id = *parsed;
  }
  // The body is judged before the event is looked up, so bad fields are refused even when the
  // event does not exist.
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto fields = parse_event_fields(*body);
  if (!fields) return std::unexpected(fields.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // No permission check here: update_event makes it inside its own transaction, where the lock can
  // hold it true until the write commits.
  auto written = create ? create_event(**conn, caller.user_id, *fields, time.now_ms())
                        : update_event(**conn, id, caller.user_id, *fields, time.now_ms());
  if (!written) return std::unexpected(written.error());
  return http::json_response(create ? 201 : 200, to_json(*written, urls));
}

http::handler_result rsvp(const clock& time, http::context& ctx, const http::principal& caller) {
  auto id = requests::path_id(ctx.param("id"), "Event");
  if (!id) return std::unexpected(id.error());
  bool waitlist = false;
  // The body is optional: an empty one or a bare null is a plain RSVP, as is an object whose
  // status is missing or null.
  if (!ctx.req.body.empty() && ctx.req.body != "null") {
    auto body = http::parse_json_object(ctx.req);
    if (!body) return std::unexpected(body.error());
    if (auto it = body->find("status"); it != body->end() && !it->is_null()) {
      // A status of another type, such as 5, compares unequal to the text and is refused here as
      // well.
      if (*it != "requested") return fail(status::bad_request, "Field 'status' may only be \"requested\"");
      waitlist = true;
    }
  }
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto done = join_event(**conn, *id, caller.user_id, waitlist, time.now_ms());
  if (!done) return std::unexpected(done.error());
  // 201 when join_event reports that it created something, 200 otherwise. Both say
  // isUserRegistered, also when the caller asked for "requested".
  return http::json_response(done->created ? 201 : 200, {{"attendee", done->attendee}, {"isUserRegistered", true}});
}

http::handler_result attendees(http::context& ctx, const http::principal& caller) {
  auto id = requests::path_id(ctx.param("id"), "Event");
  if (!id) return std::unexpected(id.error());
  attendee_query q;
  auto page = requests::query_integer(ctx.req, "page", 1, 1, max_attendee_page);
  if (!page) return std::unexpected(page.error());
  auto limit = requests::query_integer(ctx.req, "limit", default_attendees_per_page, 1, max_attendees_per_page);
  if (!limit) return std::unexpected(limit.error());
  q.page = *page;
  q.limit = *limit;
  q.search = requests::query_param(ctx.req, "search").value_or("");
  if (q.search.size() > max_search_chars) {
    return fail(status::bad_request, "Parameter 'search' is too long");
  }
  q.status = requests::query_param(ctx.req, "status").value_or("");
  // From here on "all" and a missing status are the same query. Any other text must match one of
  // attendee_statuses exactly.
  if (q.status == "all") q.status.clear();
  if (!q.status.empty() && std::ranges::find(attendee_statuses, q.status) == std::end(attendee_statuses)) {
    return fail(status::bad_request, "Parameter 'status' names no attendee status");
  }
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // The permission check has to come before attendee_page, which is not given the caller's id and
  // so cannot check it.
  auto e = load_event_for(**conn, *id, caller.user_id, capability::read_attendees);
  if (!e) return std::unexpected(e.error());
  auto answer = attendee_page(**conn, e->id, q);
  if (!answer) return std::unexpected(answer.error());
  return http::json_response(200, *answer);
}

http::handler_result check_in_route(const clock& time, http::context& ctx, const http::principal& caller) {
  auto id = requests::path_id(ctx.param("id"), "Event");
  if (!id) return std::unexpected(id.error());
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto attendee = body->find("attendeeId");
  // The order matters: the end iterator must not be read, and get would throw on a text. Ids start
  // at 1, so 0 and below are refused.
  if (attendee == body->end() || !attendee->is_number_integer() || attendee->get<std::int64_t>() <= 0) {
    return fail(status::bad_request, "Field 'attendeeId' must be an attendee's id");
  }
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // `attendee` points into `body`, which must therefore stay alive until this call.
  auto done = check_in(**conn, *id, caller.user_id, attendee->get<std::int64_t>(), time.now_ms());
  if (!done) return std::unexpected(done.error());
  return http::json_response(200, *done);
}

}  // namespace

// The handlers keep the address of `urls` and a reference to `time`, not copies, so both must
// outlive the router.
void add_event_routes(http::router& routes, const clock& time, const media::public_urls& urls) {
  const auto* u = &urls;
  routes.add_signed_in("GET", "/api/events",
                       [u](http::context& ctx, const http::principal& caller) { return list_route(ctx, caller, *u); });
  // This path also has the shape of /api/events/{id}; the router must choose this route for it, or
  // "my-events" would be read as an id.
  routes.add_signed_in("GET", "/api/events/my-events", [u](http::context& ctx, const http::principal& caller) {
    return event_list(ctx, caller, *u, listing::owned_by, caller.user_id);
  });
  routes.add_signed_in("POST", "/api/events", [&time, u](http::context& ctx, const http::principal& caller) {
    return write_event(time, ctx, caller, *u, true);
  });
  routes.add_signed_in("GET", "/api/events/{id}",
                       [u](http::context& ctx, const http::principal& caller) { return get_event(ctx, caller, *u); });
  routes.add_signed_in("PATCH", "/api/events/{id}", [&time, u](http::context& ctx, const http::principal& caller) {
    return write_event(time, ctx, caller, *u, false);
  });
  routes.add_signed_in("POST", "/api/events/{id}/rsvp",
                       [&time](http::context& ctx, const http::principal& caller) { return rsvp(time, ctx, caller); });
  routes.add_signed_in("GET", "/api/events/{id}/attendees",
                       [](http::context& ctx, const http::principal& caller) { return attendees(ctx, caller); });
  routes.add_signed_in(
      "POST", "/api/events/{id}/check-ins",
      [&time](http::context& ctx, const http::principal& caller) { return check_in_route(time, ctx, caller); });
}

}  // namespace tavelo::events
