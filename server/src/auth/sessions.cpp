#include "auth/sessions.hpp"

#include "core/secrets.hpp"
#include "users/user.hpp"

namespace tavelo::auth {
namespace {

constexpr std::int64_t minute_ms = 60 * 1000;
// A stolen access token is useful for at most this long; the refresh exchange hides the cost.
constexpr std::int64_t access_lifetime_ms = 15 * minute_ms;
// How long a device stays signed in without being used.
constexpr std::int64_t refresh_lifetime_ms = 30 * 24 * 60 * minute_ms;
// A refresh answer lost on the way, or two windows sharing one keyring, present the previous
// refresh token again within moments; within this grace it answers the same new pair once.
constexpr std::int64_t refresh_grace_ms = 60 * 1000;

constexpr std::string_view insert_session_sql =
    "INSERT INTO sessions (user_id, device_info, created_at, last_used_at) VALUES ($1, $2, $3, $3) RETURNING id";
constexpr std::string_view insert_access_sql =
    "INSERT INTO access_tokens (token_hash, session_id, expires_at) VALUES ($1, $2, $3)";
constexpr std::string_view insert_refresh_sql =
    "INSERT INTO refresh_tokens (token_hash, session_id, expires_at) VALUES ($1, $2, $3)";
constexpr std::string_view find_refresh_sql =
    "SELECT r.session_id, r.expires_at, r.rotated_at, s.revoked_at, r.replayed_at, r.successor_sealed,"
    " n.rotated_at, n.token_hash, u.status FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id"
    " JOIN users u ON u.id = s.user_id LEFT JOIN refresh_tokens n ON n.token_hash = r.successor_hash"
    " WHERE r.token_hash = $1";
// The successor pair is kept sealed under the old token, so only its holder can read it again.
constexpr std::string_view rotate_refresh_sql =
    "UPDATE refresh_tokens SET rotated_at = $2, successor_hash = $3, successor_sealed = $4"
    " WHERE token_hash = $1 AND rotated_at IS NULL";
constexpr std::string_view mark_replayed_sql =
    "UPDATE refresh_tokens SET replayed_at = $2, successor_sealed = NULL WHERE token_hash = $1 AND replayed_at IS NULL";
constexpr std::string_view revoke_session_sql =
    "UPDATE sessions SET revoked_at = $2 WHERE id = $1 AND revoked_at IS NULL";
constexpr std::string_view touch_session_sql = "UPDATE sessions SET last_used_at = $2 WHERE id = $1";
constexpr std::string_view drop_expired_access_sql =
    "DELETE FROM access_tokens WHERE session_id = $1 AND expires_at <= $2";
// Rotated refresh tokens are kept until they would have expired, so that their reuse is noticed.
constexpr std::string_view drop_expired_refresh_sql =
    "DELETE FROM refresh_tokens WHERE session_id = $1 AND expires_at <= $2";
// The caller's record comes with the token: one statement for the check and the usual first read.
constexpr std::size_t account_first_column = 4;
constexpr std::string_view find_access_sql =
    "SELECT a.session_id, a.expires_at, s.user_id, s.revoked_at, " TAVELO_USER_COLUMNS("u.")
    " FROM access_tokens a JOIN sessions s ON s.id = a.session_id JOIN users u ON u.id = s.user_id"
    " WHERE a.token_hash = $1";

}  // namespace

result<void> account_closed(const std::string& user_status) {
  if (user_status == "blocked") return fail(status::forbidden, "This account has been blocked");
  if (user_status != "active") return fail(status::forbidden, "This account has been closed");
  return {};
}

result<token_pair> session_service::issue(store::connection& conn, std::int64_t session_id, std::int64_t now) {
  token_pair pair{random_token(), random_token(), access_lifetime_ms / 1000};
  if (auto a = conn.query(insert_access_sql, {token_hash(pair.access_token), session_id, now + access_lifetime_ms});
      !a) {
    return std::unexpected(a.error());
  }
  if (auto r = conn.query(insert_refresh_sql, {token_hash(pair.refresh_token), session_id, now + refresh_lifetime_ms});
      !r) {
    return std::unexpected(r.error());
  }
  return pair;
}

result<token_pair> session_service::open(store::connection& conn, std::int64_t user_id,
                                         const std::string& device_info) {
  const std::int64_t now = time_.now_ms();
  auto session = conn.query(insert_session_sql, {user_id, device_info, now});
  if (!session) return std::unexpected(session.error());
  return issue(conn, session->first().integer(0), now);
}

result<token_pair> session_service::refresh(store::connection& conn, const std::string& refresh_token) {
  const std::int64_t now = time_.now_ms();
  const std::string hash = token_hash(refresh_token);
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());

  auto found = conn.query(find_refresh_sql, {hash});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return fail(status::unauthorized, "Invalid refresh token: sign in again");
  const auto& r = found->first();
  const std::int64_t session_id = r.integer(0);
  if (auto closed = account_closed(r.text(8)); !closed) return std::unexpected(closed.error());
  if (!r.is_null(3)) return fail(status::unauthorized, "Session has been revoked: sign in again");
  if (!r.is_null(2)) {
    if (auto again = replay(conn, r, hash, refresh_token, now)) {
      if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
      return *again;
    }
    // Only the legitimate client or a thief can hold a traded token; we cannot tell which, so the
    // whole session ends for both.
    if (auto revoked = conn.query(revoke_session_sql, {session_id, now}); !revoked) {
      return std::unexpected(revoked.error());
    }
    if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
    return fail(status::unauthorized, "Refresh token was already used: the session has been revoked, sign in again");
  }
  if (r.integer(1) <= now) return fail(status::unauthorized, "Refresh token expired: sign in again");

  auto pair = issue(conn, session_id, now);
  if (!pair) return std::unexpected(pair.error());
  auto sealed = seal_for_holder(refresh_token, pair->access_token + ' ' + pair->refresh_token);
  auto rotated = conn.query(rotate_refresh_sql, {hash, now, token_hash(pair->refresh_token), sealed});
  if (!rotated) return std::unexpected(rotated.error());
  if (rotated->affected != 1) return fail(status::unauthorized, "Refresh token was already used: sign in again");
  for (auto sql : {touch_session_sql, drop_expired_access_sql, drop_expired_refresh_sql}) {
    if (auto done = conn.query(sql, {session_id, now}); !done) return std::unexpected(done.error());
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return pair;
}

std::optional<token_pair> session_service::replay(store::connection& conn, const store::row& r, const std::string& hash,
                                                  const std::string& refresh_token, std::int64_t now) {
  // Once, within the grace, and only while the new pair is still unused: after its refresh token
  // has been traded, an old token can only come from a copy.
  const bool eligible =
      r.is_null(4) && !r.is_null(5) && now - r.integer(2) <= refresh_grace_ms && !r.is_null(7) && r.is_null(6);
  if (!eligible) return std::nullopt;
  auto opened = open_sealed(refresh_token, r.text(5));
  if (!opened) return std::nullopt;
  auto space = opened->find(' ');
  if (space == std::string::npos) return std::nullopt;
  auto marked = conn.query(mark_replayed_sql, {hash, now});
  if (!marked || marked->affected != 1) return std::nullopt;
  return token_pair{opened->substr(0, space), opened->substr(space + 1), access_lifetime_ms / 1000};
}

result<http::principal> session_service::authenticate(store::connection& conn, std::string_view access_token) {
  auto found = conn.query(find_access_sql, {token_hash(access_token)});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return fail(status::unauthorized, "Invalid access token");
  const auto& r = found->first();
  if (auto closed = account_closed(users::from_row(r.tail(account_first_column)).status); !closed) {
    return fail(status::unauthorized, closed.error().message);
  }
  if (!r.is_null(3)) return fail(status::unauthorized, "Session has been revoked: sign in again");
  if (r.integer(1) <= time_.now_ms()) return fail(status::unauthorized, "Access token expired");
  return http::principal{r.integer(2), r.integer(0), r.tail(account_first_column)};
}

}  // namespace tavelo::auth
