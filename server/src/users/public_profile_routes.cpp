/*
 * Answers a request for one user's public fields, adding a follow flag for a recognised caller.
 * The path id is parsed first, then the caller is worked out, then the profile row is read.
 * Trouble with the token never fails the request, but a bad id, an absent row or a failed query
 * does.
 */
#include "users/public_profile_routes.hpp"

#include <fmt/format.h>

#include "requests/query_string.hpp"

namespace tavelo::users {
namespace {

// Matched exactly, including letter case and the single space; "bearer abc" counts as no caller.
constexpr std::string_view bearer_prefix = "Bearer ";

// A blocked or deleted account has no public face: it answers as an id nobody holds, as search,
// posts and feeds already leave such accounts out.
constexpr std::string_view public_profile_sql =
    "SELECT id, first_name, last_name, user_name, bio, avatar_url, is_verified, follower_count, following_count"
    " FROM users WHERE id = $1 AND status = 'active'";
constexpr std::string_view follows_sql = "SELECT 1 FROM follows WHERE follower_id = $1 AND followee_id = $2";

nlohmann::json text_or_null(const store::row& r, std::size_t i) {
  return r.is_null(i) ? nlohmann::json(nullptr) : nlohmann::json(r.text(i));
}

// The caller when the request carries a valid access token. A missing, stale or forged one only
// means "nobody": the profile is public either way.
std::optional<std::int64_t> optional_caller(http::context& ctx, auth::session_service& sessions) {
  const std::string_view header = ctx.req.header("Authorization");
  // A header holding just the prefix has an empty token, so it is dropped before a connection is
  // requested.
  if (!header.starts_with(bearer_prefix) || header.size() == bearer_prefix.size()) return std::nullopt;
  auto conn = ctx.connection_outside_snapshot();
  // Failing to get a connection here also means "nobody"; the handler asks for its own connection
  // afterwards and reports that failure itself.
  if (!conn) return std::nullopt;
  auto who = sessions.authenticate(**conn, header.substr(bearer_prefix.size()));
  if (!who) return std::nullopt;
  return who->user_id;
}

http::handler_result public_profile(auth::session_service& sessions, http::context& ctx) {
  auto id = requests::path_id(ctx.param("userId"), "User");
  if (!id) return std::unexpected(id.error());
  const auto caller = optional_caller(ctx, sessions);
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto found = (*conn)->query(public_profile_sql, {*id});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return fail(status::not_found, fmt::format("User {} not found", *id));
  bool following = false;
  // Someone viewing their own profile gets false without a query, as does a caller without a
  // session.
  if (caller && *caller != *id) {
    // The order matters: the caller is the follower and the profile's owner the followee. Swapped,
    // it would tell whether the owner follows the caller.
    auto edge = (*conn)->query(follows_sql, {*caller, *id});
    if (!edge) return std::unexpected(edge.error());
    following = !edge->empty();
  }
  // The indexes below are positions in public_profile_sql's select list, so the two must change
  // together.
  const auto& r = found->first();
  // Sent in two forms, as plain text and as an object with a url; without a picture both are null.
  const auto avatar = text_or_null(r, 5);
  return http::json_response(200,
                             {{"id", r.integer(0)},
                              {"firstName", text_or_null(r, 1)},
                              {"lastName", text_or_null(r, 2)},
                              {"userName", text_or_null(r, 3)},
                              {"bio", text_or_null(r, 4)},
                              {"avatarUrl", avatar},
                              {"avatar", avatar.is_null() ? nlohmann::json(nullptr) : nlohmann::json{{"url", avatar}}},
                              {"isVerified", r.boolean(6)},
                              {"followerCount", r.integer(7)},
                              {"followingCount", r.integer(8)},
                              {"isFollowing", following}});
}

}  // namespace

void add_public_profile_routes(http::router& routes, auth::session_service& sessions) {
  // The handler keeps this pointer, so the session service must outlive the registered route.
  auto* s = &sessions;
  routes.add_open("GET", "/api/users/{userId}/public", [s](http::context& ctx) { return public_profile(*s, ctx); });
}

}  // namespace tavelo::users
