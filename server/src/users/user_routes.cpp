#include "users/user_routes.hpp"

#include "users/profile.hpp"
#include "users/user.hpp"

namespace tavelo::users {
namespace {

http::response current_user(http::context& ctx) {
  auto conn = ctx.connection();
  if (!conn) return http::error_response(conn.error());
  auto found = load_user(**conn, ctx.caller->user_id);
  if (!found) return http::error_response(found.error());
  return http::json_response(200, to_json(*found));
}

http::response update_profile(const clock& time, http::context& ctx) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return http::error_response(body.error());
  auto changes = parse_profile_changes(*body);
  if (!changes) return http::error_response(changes.error());
  auto conn = ctx.connection();
  if (!conn) return http::error_response(conn.error());
  auto updated = apply_profile_changes(**conn, ctx.caller->user_id, *changes, time.now_ms());
  if (!updated) return http::error_response(updated.error());
  return http::json_response(200, to_json(*updated));
}

http::response check_user_name(http::context& ctx) {
  std::string name(ctx.param("userName"));
  if (auto valid = validate_user_name(name); !valid) return http::error_response(valid.error());
  auto conn = ctx.connection();
  if (!conn) return http::error_response(conn.error());
  auto available = user_name_available(**conn, name, ctx.caller->user_id);
  if (!available) return http::error_response(available.error());
  return http::json_response(200, {{"userName", name}, {"available", *available}});
}

}  // namespace

void add_user_routes(http::router& routes, const clock& time) {
  using http::access;
  routes.add("GET", "/api/auth/me", access::signed_in, [](http::context& ctx) { return current_user(ctx); });
  routes.add("PATCH", "/api/auth/me", access::signed_in,
             [&time](http::context& ctx) { return update_profile(time, ctx); });
  routes.add("PUT", "/api/users/profile", access::signed_in,
             [&time](http::context& ctx) { return update_profile(time, ctx); });
  routes.add("GET", "/api/users/check-username/{userName}", access::signed_in,
             [](http::context& ctx) { return check_user_name(ctx); });
}

}  // namespace tavelo::users
