/*
 * Answers the signed-in search requests by reading the input, borrowing a connection from the
 * request context and calling one function of the search code. A failure at any step ends the
 * handler and is passed on unchanged, so the functions underneath choose the status. Input that
 * can be refused from the body alone is refused before a connection is taken.
 */
#include "search/search_routes.hpp"

#include "requests/query_string.hpp"
#include "search/search_query.hpp"
#include "search/suggestions.hpp"

namespace tavelo::search {
namespace {

// A request without q counts as empty text, which run_search answers with an empty result list
// rather than an error.
http::handler_result find(const media::public_urls& urls, http::context& ctx, const http::principal& caller) {
  const std::string text = requests::query_param(ctx.req, "q").value_or("");
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto found = run_search(**conn, caller.user_id, text, urls);
  if (!found) return std::unexpected(found.error());
  return http::json_response(200, *found);
}

http::handler_result suggest(http::context& ctx, const http::principal& caller) {
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto offered = suggestions(**conn, caller.user_id);
  if (!offered) return std::unexpected(offered.error());
  return http::json_response(200, *offered);
}

http::handler_result remember(const clock& time, http::context& ctx, const http::principal& caller) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto query = body->find("query");
  if (query == body->end() || !query->is_string()) return fail(status::bad_request, "Field 'query' must be text");
  std::optional<std::string> display_name;
  // A missing displayName and an explicit null both mean no display name; a value of another type,
  // such as a number, is refused.
  if (auto it = body->find("displayName"); it != body->end() && !it->is_null()) {
    if (!it->is_string()) return fail(status::bad_request, "Field 'displayName' must be text");
    display_name = it->get<std::string>();
  }
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  if (auto recorded = record_recent(**conn, caller.user_id, query->get<std::string>(), display_name, time.now_ms());
      !recorded) {
    return std::unexpected(recorded.error());
  }
  return http::json_response(201, {{"recorded", true}});
}

}  // namespace

void add_search_routes(http::router& routes, const clock& time, const media::public_urls& urls) {
  // The handlers capture these pointers by value and use them on later requests, so the clock and
  // the urls object must outlive the router's routes.
  const auto* t = &time;
  const auto* u = &urls;
  routes.add_signed_in("GET", "/api/search",
                       [u](http::context& ctx, const http::principal& caller) { return find(*u, ctx, caller); });
  routes.add_signed_in("GET", "/api/search/suggestions", suggest);
  routes.add_signed_in("POST", "/api/search/recent",
                       [t](http::context& ctx, const http::principal& caller) { return remember(*t, ctx, caller); });
}

}  // namespace tavelo::search
