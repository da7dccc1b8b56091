#include "auth/session_routes.hpp"

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "requests/query_string.hpp"

namespace tavelo::auth {
namespace {

// Far more devices than anybody signs in on; the list is for looking through.
constexpr std::int64_t max_sessions_listed = 100;

// A session is still signed in while it is not revoked and its current refresh token (the one not
// yet traded) has not expired.
constexpr std::string_view live_sessions_sql =
    "SELECT s.id, s.device_info, s.created_at, s.last_used_at FROM sessions s"
    " WHERE s.user_id = $1 AND s.revoked_at IS NULL AND EXISTS (SELECT 1 FROM refresh_tokens r"
    " WHERE r.session_id = s.id AND r.rotated_at IS NULL AND r.expires_at > $2)"
    " ORDER BY s.last_used_at DESC, s.id DESC LIMIT $3";
constexpr std::string_view revoke_sql =
    "UPDATE sessions SET revoked_at = $3 WHERE id = $1 AND user_id = $2 AND revoked_at IS NULL";
// The bearer check already refuses a revoked session's tokens; dropping them as well leaves nothing
// that a later change to that check could let through.
constexpr std::string_view drop_access_sql = "DELETE FROM access_tokens WHERE session_id = $1";
constexpr std::string_view drop_refresh_sql = "DELETE FROM refresh_tokens WHERE session_id = $1";

nlohmann::json device_json(const std::string& stored) {
  auto device = nlohmann::json::parse(stored, nullptr, false);
  return device.is_object() ? device : nlohmann::json::object();
}

http::handler_result list_sessions(const clock& time, http::context& ctx, const http::principal& caller) {
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto rows = (**conn).query(live_sessions_sql, {caller.user_id, time.now_ms(), max_sessions_listed});
  if (!rows) return std::unexpected(rows.error());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rows->rows) {
    list.push_back({{"id", r.integer(0)},
                    {"deviceInfo", device_json(r.text(1))},
                    {"createdAt", calendar::iso_utc(r.integer(2))},
                    {"lastUsedAt", calendar::iso_utc(r.integer(3))},
                    {"isCurrent", r.integer(0) == caller.session_id}});
  }
  return http::json_response(200, {{"sessions", std::move(list)}});
}

http::handler_result revoke_session(const clock& time, http::context& ctx, const http::principal& caller) {
  auto id = requests::path_id(ctx.param("sessionId"), "Session");
  if (!id) return std::unexpected(id.error());
  if (*id == caller.session_id) {
    return fail(status::bad_request, "This is the session you are using: use Log Out to end it");
  }
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  auto revoked = (**conn).query(revoke_sql, {*id, caller.user_id, time.now_ms()});
  if (!revoked) return std::unexpected(revoked.error());
  // Somebody else's, unknown, or already signed out: nothing of the caller's to end.
  if (revoked->affected != 1) return fail(status::not_found, fmt::format("Session {} not found", *id));
  for (auto sql : {drop_access_sql, drop_refresh_sql}) {
    if (auto dropped = (**conn).query(sql, {*id}); !dropped) return std::unexpected(dropped.error());
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return http::json_response(200, {{"revoked", true}});
}

}  // namespace

void add_session_routes(http::router& routes, const clock& time) {
  const auto* t = &time;
  routes.add_signed_in("GET", "/api/auth/sessions", [t](http::context& ctx, const http::principal& caller) {
    return list_sessions(*t, ctx, caller);
  });
  routes.add_signed_in(
      "DELETE", "/api/auth/sessions/{sessionId}",
      [t](http::context& ctx, const http::principal& caller) { return revoke_session(*t, ctx, caller); });
}

}  // namespace tavelo::auth
