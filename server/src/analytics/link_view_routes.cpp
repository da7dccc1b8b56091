/*
 * Records a view of an event's public page for callers who are not signed in. The event id and the
 * visitor id from the body are validated first, then the event is loaded and must be open to all,
 * and only then is the view handed to the recorder. The recorder may refuse it, which becomes a
 * 429 answer; otherwise the reply says whether the visitor was new. The clock and the recorder are
 * captured by reference, so both must outlive the router.
 */
#include "analytics/link_view_routes.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "analytics/view_recorder.hpp"
#include "calendar/civil_time.hpp"
#include "events/event.hpp"
#include "http/client_address.hpp"
#include "http/json_fields.hpp"
#include "requests/query_string.hpp"

namespace tavelo::analytics {
namespace {

// Browser-made ids (UUIDs and the like) are far shorter.
constexpr std::size_t max_visitor_id_chars = 64;

result<std::string> visitor_id(const nlohmann::json& body) {
  auto id = http::required_string(body, "visitorId");
  if (!id) return id;
  // Spaces, control characters and DEL fail the test; where char is signed, bytes above 0x7f are
  // negative and fail as well. An empty id would pass all_of, hence the separate check below.
  bool printable = std::ranges::all_of(*id, [](char c) { return c > ' ' && c != 0x7f; });
  if (id->empty() || id->size() > max_visitor_id_chars || !printable) {
    return fail(status::bad_request,
                fmt::format("Field 'visitorId' must be 1 to {} printable characters", max_visitor_id_chars));
  }
  return id;
}

http::handler_result record_view(const clock& time, view_recorder& views, http::context& ctx) {
  auto event_id = requests::path_id(ctx.param("id"), "Event");
  if (!event_id) return std::unexpected(event_id.error());
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto visitor = visitor_id(*body);
  if (!visitor) return std::unexpected(visitor.error());

  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // Unknown, private and rejected events are refused from a read, before anything is written.
  auto e = events::load_event(**conn, *event_id);
  if (!e) return std::unexpected(e.error());
  if (!e->open_to_all()) return fail(status::not_found, fmt::format("Event {} not found", *event_id));

  // The clock is read once, so the time passed to the recorder and the viewedAt in the answer are
  // the same.
  const std::int64_t now = time.now_ms();
  page_view view{e->id, e->owner_id, http::address_bucket(ctx.req.client_address), *visitor};
  auto outcome = views.record(**conn, view, now);
  if (!outcome) return std::unexpected(outcome.error());
  if (outcome->refused) {
    return fail(status::too_many_requests, "Too many page views from this address; try again in a minute");
  }
  return http::json_response(
      201, {{"recorded", true}, {"newVisitor", outcome->new_visitor}, {"viewedAt", calendar::iso_utc(now)}});
}

}  // namespace

void add_link_view_routes(http::router& routes, const clock& time, view_recorder& views) {
  routes.add_open("POST", "/api/public/events/{id}/view",
                  [&time, &views](http::context& ctx) { return record_view(time, views, ctx); });
}

}  // namespace tavelo::analytics
