/*
 * Serves the signed-in analytics endpoints: traffic and revenue series for the caller or one
 * event, and marketing statistics for one or many events. A request passes through the same stages
 * in each handler: parameters are parsed, a connection is taken, access is checked, and the answer
 * is built elsewhere and returned as JSON with status 200. The first failing stage ends the
 * request with its own error. The four series paths share one handler and differ only in the scope
 * and kind that the route table gives them.
 */
#include "analytics/analytics_routes.hpp"

#include "analytics/marketing_stats.hpp"
#include "analytics/series.hpp"
#include "events/event_access.hpp"
#include "requests/query_string.hpp"

namespace tavelo::analytics {
namespace {

constexpr std::string_view default_range = "1M";

enum class series_kind { traffic, revenue };

// The scope's id after the access check: the caller's own id, or an event the caller may read
// these figures of.
result<std::int64_t> scope_id(http::context& ctx, const http::principal& caller, store::connection& conn, scope s,
                              events::capability what) {
  // The owner scope reads no path parameter and needs no access check, since the id is the
  // signed-in caller's own.
  if (s == scope::owner) return caller.user_id;
  auto event_id = requests::path_id(ctx.param("id"), "Event");
  if (!event_id) return event_id;
  auto e = events::load_event_for(conn, *event_id, caller.user_id, what);
  if (!e) return std::unexpected(e.error());
  return e->id;
}

http::handler_result series(const clock& time, http::context& ctx, const http::principal& caller, scope s,
                            series_kind kind) {
  auto range = requests::query_param(ctx.req, "range");
  // Planning comes before the connection is requested, so an unusable range is refused without
  // occupying one. A request that gives no range gets the default.
  auto plan = plan_buckets(range ? *range : std::string(default_range), time.now_ms());
  if (!plan) return std::unexpected(plan.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // Revenue asks for its own capability, so a caller who may read an event's traffic is still
  // refused its money figures unless they hold that one too.
  auto id =
      scope_id(ctx, caller, **conn, s,
               kind == series_kind::traffic ? events::capability::read_analytics : events::capability::read_revenue);
  if (!id) return std::unexpected(id.error());
  auto answer =
      kind == series_kind::traffic ? traffic_series(**conn, s, *id, *plan) : revenue_series(**conn, s, *id, *plan);
  if (!answer) return std::unexpected(answer.error());
  return http::json_response(200, *answer);
}

http::handler_result stats(http::context& ctx, const http::principal& caller) {
  auto event_id = requests::path_id(ctx.param("id"), "Event");
  if (!event_id) return std::unexpected(event_id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto answer = event_marketing_stats(**conn, *event_id, caller.user_id);
  if (!answer) return std::unexpected(answer.error());
  return http::json_response(200, *answer);
}

http::handler_result many_stats(http::context& ctx, const http::principal& caller) {
  auto text = requests::query_param(ctx.req, "eventIds");
  if (!text) return fail(status::bad_request, "eventIds is required");
  // The whole list is checked before a connection is requested; one malformed id refuses the
  // request, whereas an unreadable event is merely listed in the answer.
  auto ids = parse_event_ids(*text);
  if (!ids) return std::unexpected(ids.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto answer = many_marketing_stats(**conn, *ids, caller.user_id);
  if (!answer) return std::unexpected(answer.error());
  return http::json_response(200, *answer);
}

}  // namespace

void add_analytics_routes(http::router& routes, const clock& time) {
  struct series_route {
    const char* path;
    scope s;
    series_kind kind;
  };
  static constexpr series_route all[] = {
      {"/api/analytics/dashboard/timeseries", scope::owner, series_kind::traffic},
      {"/api/analytics/revenue/timeseries", scope::owner, series_kind::revenue},
      {"/api/analytics/events/{id}/timeseries", scope::event, series_kind::traffic},
      {"/api/analytics/events/{id}/revenue/timeseries", scope::event, series_kind::revenue},
  };
  for (const auto& r : all) {
    // The table entry is copied into the handler, but the clock is held by reference and must
    // outlive the router.
    routes.add_signed_in("GET", r.path, [&time, r](http::context& ctx, const http::principal& caller) {
      return series(time, ctx, caller, r.s, r.kind);
    });
  }
  routes.add_signed_in("GET", "/api/analytics/events/{id}/marketing/stats",
                       [](http::context& ctx, const http::principal& caller) { return stats(ctx, caller); });
  routes.add_signed_in("GET", "/api/analytics/marketing-stats",
                       [](http::context& ctx, const http::principal& caller) { return many_stats(ctx, caller); });
}

}  // namespace tavelo::analytics
