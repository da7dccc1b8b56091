/*
 * Serves the signed-in routes through which callers read and edit their own account and ask
 * whether a user name is free. Handlers act on the user id in the principal, not on one sent by
 * the client, and turn the result into JSON. A step that fails ends the request with its error
 * passed on unchanged. Request input is checked before a database connection is asked for.
 */
#include "users/user_routes.hpp"

#include "users/profile.hpp"
#include "users/user.hpp"

namespace tavelo::users {
namespace {

http::handler_result current_user(http::context& ctx, const http::principal& caller) {
  // The bearer check read the caller's record with the token.
  if (caller.account) return http::json_response(200, to_json(from_row(*caller.account)));
  // Reached only when the principal carries no account record; the row is then loaded by id.
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto found = load_user(**conn, caller.user_id);
  if (!found) return std::unexpected(found.error());
  return http::json_response(200, to_json(*found));
}

http::handler_result update_profile(const clock& time, http::context& ctx, const http::principal& caller) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  // Parsing comes before the connection, so a malformed body is refused without touching the
  // database.
  auto changes = parse_profile_changes(*body);
  if (!changes) return std::unexpected(changes.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto updated = apply_profile_changes(**conn, caller.user_id, *changes, time.now_ms());
  if (!updated) return std::unexpected(updated.error());
  return http::json_response(200, to_json(*updated));
}

http::handler_result check_user_name(http::context& ctx, const http::principal& caller) {
  std::string name(ctx.param("userName"));
  // A malformed name is an error, while a well-formed but taken one is a normal 200 answer with
  // "available" false.
  if (auto valid = validate_user_name(name); !valid) return std::unexpected(valid.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto available = user_name_available(**conn, name, caller.user_id);
  if (!available) return std::unexpected(available.error());
  return http::json_response(200, {{"userName", name}, {"available", *available}});
}

}  // namespace

void add_user_routes(http::router& routes, const clock& time) {
  routes.add_signed_in("GET", "/api/auth/me",
                       [](http::context& ctx, const http::principal& caller) { return current_user(ctx, caller); });
  // The clock is captured by reference, so it must outlive the registered routes.
  routes.add_signed_in("PATCH", "/api/auth/me", [&time](http::context& ctx, const http::principal& caller) {
    return update_profile(time, ctx, caller);
  });
  // Shares the PATCH handler, so a PUT body goes through the same parsing and the same update.
  routes.add_signed_in("PUT", "/api/users/profile", [&time](http::context& ctx, const http::principal& caller) {
    return update_profile(time, ctx, caller);
  });
  routes.add_signed_in("GET", "/api/users/check-username/{userName}",
                       [](http::context& ctx, const http::principal& caller) { return check_user_name(ctx, caller); });
}

}  // namespace tavelo::users
