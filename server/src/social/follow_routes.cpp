/*
 * Maps the follow endpoints to the functions of follows.hpp and turns their results into JSON. One
 * handler serves following and unfollowing for both users and venues, steered by a target and a
 * flag fixed when each route is added. The handlers parse the path id first and take a connection
 * only once it is good; errors are passed on unchanged.
 */
#include "social/follow_routes.hpp"

#include "requests/query_string.hpp"
#include "social/follows.hpp"

namespace tavelo::social {
namespace {

// Chooses which path parameter is read and which function stores the follow; both choices in
// follow() must test the same value.
enum class target { user, venue };

http::handler_result follow(const clock& time, http::context& ctx, const http::principal& caller, target what,
                            bool on) {
  auto id = what == target::user ? requests::path_id(ctx.param("userId"), "User")
                                 : requests::path_id(ctx.param("venueId"), "Venue");
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // The follower is the signed-in caller, not an id from the request, so people change only their
  // own follows.
  auto state = what == target::user ? set_user_follow(**conn, caller.user_id, *id, on, time.now_ms())
                                    : set_venue_follow(**conn, caller.user_id, *id, on, time.now_ms());
  if (!state) return std::unexpected(state.error());
  return http::json_response(200, {{"following", state->following}, {"totalFollowers", state->total_followers}});
}

// The caller goes unused: the list does not depend on who asks.
http::handler_result followers(http::context& ctx, const http::principal&) {
  auto id = requests::path_id(ctx.param("userId"), "User");
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto list = list_followers(**conn, *id);
  if (!list) return std::unexpected(list.error());
  return http::json_response(200, *list);
}

http::handler_result following(const media::public_urls& urls, http::context& ctx, const http::principal&) {
  auto id = requests::path_id(ctx.param("userId"), "User");
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto list = list_following(**conn, *id, urls);
  if (!list) return std::unexpected(list.error());
  return http::json_response(200, *list);
}

}  // namespace

void add_follow_routes(http::router& routes, const clock& time, const media::public_urls& urls) {
  const auto* t = &time;
  const auto* u = &urls;
  routes.add_signed_in("GET", "/api/users/{userId}/followers", followers);
  routes.add_signed_in("GET", "/api/users/{userId}/following",
                       [u](http::context& ctx, const http::principal& caller) { return following(*u, ctx, caller); });
  // Two passes add four routes: POST with on = true and DELETE with on = false, each for users and
  // venues. The flag is copied into the lambdas because the loop variable is gone by the time a
  // request arrives.
  for (auto [method, on] : {std::pair{"POST", true}, std::pair{"DELETE", false}}) {
    routes.add_signed_in(method, "/api/users/{userId}/follow",
                         [t, on](http::context& ctx, const http::principal& caller) {
                           return follow(*t, ctx, caller, target::user, on);
                         });
    routes.add_signed_in(method, "/api/venues/{venueId}/follow",
                         [t, on](http::context& ctx, const http::principal& caller) {
                           return follow(*t, ctx, caller, target::venue, on);
                         });
  }
}

}  // namespace tavelo::social
