#include "analytics/link_view_routes.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "analytics/rollups.hpp"
#include "calendar/civil_time.hpp"
#include "events/event.hpp"
#include "http/json_fields.hpp"
#include "requests/query_string.hpp"

namespace tavelo::analytics {
namespace {

// A person opens a page a few times a minute at most; a shared address (an office, a campus)
// gets room for many people before counts look like a script inflating them.
constexpr std::int64_t max_views_per_address_per_minute = 120;
constexpr std::int64_t throttle_window_ms = 60'000;
constexpr std::int64_t throttle_retention_ms = 3'600'000;
// Browser-made ids (UUIDs and the like) are far shorter.
constexpr std::size_t max_visitor_id_chars = 64;

constexpr std::string_view count_hit_sql =
    "INSERT INTO link_view_throttle (client_address, window_start, hits) VALUES ($1, $2, 1)"
    " ON CONFLICT (client_address, window_start) DO UPDATE SET hits = link_view_throttle.hits + 1 RETURNING hits";
constexpr std::string_view drop_old_windows_sql =
    "DELETE FROM link_view_throttle WHERE client_address = $1 AND window_start < $2";
constexpr std::string_view insert_view_sql =
    "INSERT INTO link_views (event_id, visitor_id, viewed_at) VALUES ($1, $2, $3)";
constexpr std::string_view count_view_sql =
    "UPDATE events SET view_count = view_count + 1, visitor_count = visitor_count + $2 WHERE id = $1";

result<std::string> visitor_id(const nlohmann::json& body) {
  auto id = http::required_string(body, "visitorId");
  if (!id) return id;
  bool printable = std::ranges::all_of(*id, [](char c) { return c > ' ' && c != 0x7f; });
  if (id->empty() || id->size() > max_visitor_id_chars || !printable) {
    return fail(status::bad_request,
                fmt::format("Field 'visitorId' must be 1 to {} printable characters", max_visitor_id_chars));
  }
  return id;
}

http::response record_view(const clock& time, http::context& ctx) {
  auto event_id = requests::path_id(ctx.param("id"), "Event");
  if (!event_id) return http::error_response(event_id.error());
  auto body = http::parse_json_object(ctx.req);
  if (!body) return http::error_response(body.error());
  auto visitor = visitor_id(*body);
  if (!visitor) return http::error_response(visitor.error());

  auto conn = ctx.connection();
  if (!conn) return http::error_response(conn.error());
  auto& c = **conn;
  const std::int64_t now = time.now_ms();
  auto tx = store::transaction::begin(c);
  if (!tx) return http::error_response(tx.error());
  const std::int64_t window = calendar::floor_div(now, throttle_window_ms) * throttle_window_ms;
  auto hits = c.query(count_hit_sql, {ctx.req.client_address, window});
  if (!hits) return http::error_response(hits.error());
  const std::int64_t count = hits->first().integer(0);
  if (count == 1) {
    if (auto dropped = c.query(drop_old_windows_sql, {ctx.req.client_address, window - throttle_retention_ms}); !dropped) {
      return http::error_response(dropped.error());
    }
  }
  if (count > max_views_per_address_per_minute) {
    // The refused hit still counts, so a flood stays refused for the rest of the minute.
    if (auto committed = tx->commit(); !committed) return http::error_response(committed.error());
    return http::error_response(status::too_many_requests, "Too many page views from this address; try again in a minute");
  }

  auto e = events::load_event(c, *event_id);
  if (!e) return http::error_response(e.error());
  if (!e->is_public || e->status == "draft") return http::error_response(status::not_found, fmt::format("Event {} not found", *event_id));
  if (auto inserted = c.query(insert_view_sql, {e->id, *visitor, now}); !inserted) return http::error_response(inserted.error());
  auto fresh = record_visitor(c, e->id, e->owner_id, *visitor, now);
  if (!fresh) return http::error_response(fresh.error());
  if (auto counted = c.query(count_view_sql, {e->id, std::int64_t{*fresh ? 1 : 0}}); !counted) {
    return http::error_response(counted.error());
  }
  if (auto rolled = add_activity(c, e->id, e->owner_id, now, {.views = 1}); !rolled) return http::error_response(rolled.error());
  if (auto committed = tx->commit(); !committed) return http::error_response(committed.error());
  return http::json_response(201, {{"recorded", true}, {"newVisitor", *fresh}, {"viewedAt", calendar::iso_utc(now)}});
}

}  // namespace

void add_link_view_routes(http::router& routes, const clock& time) {
  routes.add("POST", "/api/public/events/{id}/view", http::access::open,
             [&time](http::context& ctx) { return record_view(time, ctx); });
}

}  // namespace tavelo::analytics
