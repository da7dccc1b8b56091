/*
 * Reads an event's team and its counts, and lets members be removed or given another role. Both
 * writes carry the owner check in their WHERE clause and return the id of the row they touched.
 * When no row comes back, a second read finds out whether the member was the owner or was not
 * there, and picks the error from that. Queries are bound to the event id, so a member id from
 * another event is treated as not found.
 */
#include "team/members.hpp"

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "team/roles.hpp"
#include "team/team_setup.hpp"

namespace tavelo::team {
namespace {

// read_member takes these columns by position, 0 to 9, so the two must change together. The role's
// name comes from event_roles at the time of reading, not from a copy in the member row.
#define TAVELO_MEMBER_COLUMNS                                                                           \
  "SELECT m.id, m.user_id, u.first_name, u.last_name, u.email, u.avatar_url, r.id, r.name, m.is_owner," \
  " m.created_at FROM event_members m JOIN users u ON u.id = m.user_id JOIN event_roles r ON r.id = m.role_id"
// is_owner is 1 or 0, so descending order puts the owner on top. The id settles members who joined
// in the same millisecond.
constexpr std::string_view members_sql =
    TAVELO_MEMBER_COLUMNS " WHERE m.event_id = $1 ORDER BY m.is_owner DESC, m.created_at, m.id LIMIT $2";
constexpr std::string_view one_member_sql = TAVELO_MEMBER_COLUMNS " WHERE m.event_id = $1 AND m.id = $2";
#undef TAVELO_MEMBER_COLUMNS
constexpr std::string_view count_members_sql = "SELECT COUNT(*) FROM event_members WHERE event_id = $1";
constexpr std::string_view count_roles_sql = "SELECT COUNT(*) FROM event_roles WHERE event_id = $1";
constexpr std::string_view count_pending_sql =
    "SELECT COUNT(*) FROM event_invitations WHERE event_id = $1 AND status = 'pending'";
constexpr std::string_view member_is_owner_sql = "SELECT is_owner FROM event_members WHERE event_id = $1 AND id = $2";
// Testing is_owner in the DELETE itself protects the owner's row without a read beforehand. An
// empty RETURNING therefore has two meanings, which unchanged_member sorts out.
constexpr std::string_view remove_member_sql =
    "DELETE FROM event_members WHERE event_id = $1 AND id = $2 AND is_owner = 0 RETURNING id";
constexpr std::string_view change_role_sql =
    "UPDATE event_members SET role_id = $3 WHERE event_id = $1 AND id = $2 AND is_owner = 0 RETURNING id";

// Missing profile fields become JSON null rather than empty strings. The avatar is either null or
// an object with a url.
nlohmann::json read_member(const store::row& r) {
  return {
      {"id", r.integer(0)},
      {"userId", r.integer(1)},
      {"firstName", r.is_null(2) ? nlohmann::json(nullptr) : nlohmann::json(r.text(2))},
      {"lastName", r.is_null(3) ? nlohmann::json(nullptr) : nlohmann::json(r.text(3))},
      {"email", r.is_null(4) ? nlohmann::json(nullptr) : nlohmann::json(r.text(4))},
      {"avatar", r.is_null(5) ? nlohmann::json(nullptr) : nlohmann::json{{"url", r.text(5)}}},
      {"roleId", r.integer(6)},
      {"roleName", r.text(7)},
      {"isOwner", r.boolean(8)},
      {"joinedAt", calendar::iso_utc(r.integer(9))},
  };
}

// COUNT(*) without GROUP BY gives one row even when nothing matches, so first() needs no check for
// an empty result.
result<std::int64_t> count(store::connection& conn, std::string_view sql, std::int64_t event_id) {
  auto rows = conn.query(sql, {event_id});
  if (!rows) return std::unexpected(rows.error());
  return rows->first().integer(0);
}

// Why a member row was not changed: the owner's, or not there at all.
error unchanged_member(store::connection& conn, std::int64_t event_id, std::int64_t member_id,
                       std::string_view owner_message) {
  // This runs after a write that matched nothing, so the lock must still be held for the row to be
  // in the state the write saw.
  auto found = conn.query(member_is_owner_sql, {event_id, member_id});
  if (!found) return found.error();
  if (!found->empty() && found->first().boolean(0)) return error{status::conflict, std::string(owner_message), {}};
  return error{status::not_found, fmt::format("Member {} not found", member_id), {}};
}

}  // namespace

result<nlohmann::json> list_members(store::connection& conn, std::int64_t event_id, std::int64_t limit) {
  auto rows = conn.query(members_sql, {event_id, limit});
  if (!rows) return std::unexpected(rows.error());
  auto total = count(conn, count_members_sql, event_id);
  if (!total) return std::unexpected(total.error());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rows->rows) list.push_back(read_member(r));
  return nlohmann::json{{"members", std::move(list)}, {"total", *total}};
}

// These are three separate queries, so the numbers belong to one moment only if the caller's
// transaction makes them so.
result<nlohmann::json> team_stats(store::connection& conn, std::int64_t event_id) {
  auto members = count(conn, count_members_sql, event_id);
  if (!members) return std::unexpected(members.error());
  auto roles = count(conn, count_roles_sql, event_id);
  if (!roles) return std::unexpected(roles.error());
  auto pending = count(conn, count_pending_sql, event_id);
  if (!pending) return std::unexpected(pending.error());
  return nlohmann::json{{"totalMembers", *members}, {"totalRoles", *roles}, {"pendingInvitations", *pending}};
}

// answer_invitation uses this too, to return the new member in the same shape as the list.
result<nlohmann::json> member_json(store::connection& conn, std::int64_t event_id, std::int64_t member_id) {
  auto rows = conn.query(one_member_sql, {event_id, member_id});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return fail(status::not_found, fmt::format("Member {} not found", member_id));
  return read_member(rows->first());
}

result<void> remove_member(store::connection& conn, std::int64_t event_id, std::int64_t member_id) {
  auto removed = conn.query(remove_member_sql, {event_id, member_id});
  if (!removed) return std::unexpected(removed.error());
  if (removed->empty()) {
    return std::unexpected(
        unchanged_member(conn, event_id, member_id, "The event's owner cannot be removed from its team"));
  }
  return {};
}

// Giving a member the role they already hold succeeds, because the UPDATE matches the row whether
// or not the value differs.
result<nlohmann::json> change_member_role(store::connection& conn, std::int64_t event_id, std::int64_t member_id,
                                          std::int64_t role_id) {
  // The lookup by event and id stops a role of another event from being assigned, which the UPDATE
  // does not check.
  auto role = find_role(conn, event_id, role_id);
  if (!role) return std::unexpected(role.error());
  if (role->for_owner) return fail(status::conflict, "Only the event's owner holds the owner's role");
  auto changed = conn.query(change_role_sql, {event_id, member_id, role_id});
  if (!changed) return std::unexpected(changed.error());
  if (changed->empty()) {
    return std::unexpected(unchanged_member(conn, event_id, member_id, "The owner's role cannot be changed"));
  }
  // The member is read again because the UPDATE returns only an id, and the answer needs the new
  // role's name from the join.
  return member_json(conn, event_id, member_id);
}

}  // namespace tavelo::team
