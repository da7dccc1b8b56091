/*
 * Keeps an event's invitations in event_invitations: it lists them, adds new ones, and closes them
 * when they are cancelled or answered. A row is inserted as 'pending' and the closing statement
 * matches pending rows only, so the first cancel or answer wins and a later one gets a conflict.
 * Accepting also adds the invitee to event_members with the role the invitation carries. Inviting
 * and cancelling lean on the caller's transaction and lock, while answering begins its own
 * transaction and locks the team itself. Failures travel back as the error side of the result.
 */
#include "team/invitations.hpp"

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "notifications/notices.hpp"
#include "team/members.hpp"
#include "team/roles.hpp"
#include "team/team_setup.hpp"

namespace tavelo::team {
namespace {

// Nobody answers more open invitations than this at once; the rest wait for the next look.
constexpr std::int64_t max_my_invitations = 100;

// invitation_json reads these columns by position, 0 to 9, so a column added or moved here must be
// matched there. A macro lets the literal join with the WHERE clause at compile time.
#define TAVELO_INVITATION_COLUMNS                                                                          \
  "SELECT i.id, u.email, i.invitee_user_id, i.role_id, i.role_name, i.status, i.created_at, u.first_name," \
  " u.last_name, i.event_id FROM event_invitations i JOIN users u ON u.id = i.invitee_user_id"
// The id breaks ties between invitations created in the same millisecond, which keeps the order
// stable from one read to the next.
constexpr std::string_view event_invitations_sql =
    TAVELO_INVITATION_COLUMNS " WHERE i.event_id = $1 ORDER BY i.created_at DESC, i.id DESC LIMIT $2";
#undef TAVELO_INVITATION_COLUMNS
constexpr std::string_view count_invitations_sql = "SELECT COUNT(*) FROM event_invitations WHERE event_id = $1";
// Invitations to a deleted event drop out of this list through e.deleted_at, although their own
// status stays 'pending'.
constexpr std::string_view my_invitations_sql =
    "SELECT i.id, i.event_id, e.name, i.role_name, i.created_at, i.invited_by FROM event_invitations i"
    " JOIN events e ON e.id = i.event_id WHERE i.invitee_user_id = $1 AND i.status = 'pending' AND e.deleted_at IS NULL"
    " ORDER BY i.created_at DESC, i.id DESC LIMIT $2";
constexpr std::string_view user_exists_sql = "SELECT 1 FROM users WHERE id = $1";
constexpr std::string_view is_member_sql = "SELECT 1 FROM event_members WHERE event_id = $1 AND user_id = $2";
constexpr std::string_view has_pending_sql =
    "SELECT 1 FROM event_invitations WHERE event_id = $1 AND invitee_user_id = $2 AND status = 'pending'";
// Open invitations count as taken places. With 97 members and 2 pending the sum is 99, so one more
// invitation fits under a limit of 100 and the next is refused.
constexpr std::string_view team_size_sql =
    "SELECT (SELECT COUNT(*) FROM event_members WHERE event_id = $1)"
    " + (SELECT COUNT(*) FROM event_invitations WHERE event_id = $1 AND status = 'pending')";
// The role's name is stored beside its id, so the lists can still show what was offered after
// role_id has been cleared.
constexpr std::string_view insert_invitation_sql =
    "INSERT INTO event_invitations (event_id, invitee_user_id, role_id, role_name, invited_by, status, created_at)"
    " VALUES ($1, $2, $3, $4, $5, 'pending', $6) RETURNING id";
constexpr std::string_view one_invitation_sql =
    "SELECT id, event_id, role_id, status, invitee_user_id FROM event_invitations WHERE id = $1";
// The status test inside the UPDATE makes check and change one step. An invitation that is already
// closed matches nothing, RETURNING gives no row, and the callers turn that into a conflict.
constexpr std::string_view close_invitation_sql =
    "UPDATE event_invitations SET status = $2, answered_at = $3 WHERE id = $1 AND status = 'pending' RETURNING id";
// is_owner is fixed at 0, so joining by invitation cannot create an owner. For somebody already on
// the team, ON CONFLICT yields an empty result instead of a failed statement, and
// answer_invitation checks for that.
constexpr std::string_view join_team_sql =
    "INSERT INTO event_members (event_id, user_id, role_id, is_owner, created_at) VALUES ($1, $2, $3, 0, $4)"
    " ON CONFLICT (event_id, user_id) DO NOTHING RETURNING id";

nlohmann::json invitation_json(const store::row& r) {
  return {
      {"id", r.integer(0)},
      {"email", r.is_null(1) ? nlohmann::json(nullptr) : nlohmann::json(r.text(1))},
      {"inviteeUserId", r.integer(2)},
      {"roleId", r.is_null(3) ? nlohmann::json(nullptr) : nlohmann::json(r.integer(3))},
      {"roleName", r.text(4)},
      {"status", r.text(5)},
      {"createdAt", calendar::iso_utc(r.integer(6))},
      {"firstName", r.is_null(7) ? nlohmann::json(nullptr) : nlohmann::json(r.text(7))},
      {"lastName", r.is_null(8) ? nlohmann::json(nullptr) : nlohmann::json(r.text(8))},
      {"eventId", r.integer(9)},
  };
}

// A failed query stays separate from a missing row: callers first test the result itself, then the
// bool inside it.
result<bool> exists(store::connection& conn, std::string_view sql, std::initializer_list<store::value> params) {
  auto rows = conn.query(sql, params);
  if (!rows) return std::unexpected(rows.error());
  return !rows->empty();
}

// role_id is empty when the column is NULL, and such an invitation can still be declined but not
// accepted.
struct invitation {
  std::int64_t id = 0;
  std::int64_t event_id = 0;
  std::optional<std::int64_t> role_id;
  std::string status;
  std::int64_t invitee = 0;
};

// There are three outcomes: an error if the query failed, an empty optional if the id is unknown,
// and otherwise the invitation.
result<std::optional<invitation>> find_invitation(store::connection& conn, std::int64_t id) {
  auto rows = conn.query(one_invitation_sql, {id});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::optional<invitation>{};
  const auto& r = rows->first();
  return std::optional<invitation>{
      invitation{r.integer(0), r.integer(1), r.optional_integer(2), r.text(3), r.integer(4)}};
}

// The same message serves an unknown id and an invitation that belongs to another event or person,
// so the answer does not reveal that the id exists.
result<nlohmann::json> not_found(std::int64_t id) {
  return fail(status::not_found, fmt::format("Invitation {} not found", id));
}

}  // namespace

// The limit cuts the list but not the total: with 120 invitations and a limit of 50, the list
// holds 50 entries and total says 120.
result<nlohmann::json> list_event_invitations(store::connection& conn, std::int64_t event_id, std::int64_t limit) {
  auto rows = conn.query(event_invitations_sql, {event_id, limit});
  if (!rows) return std::unexpected(rows.error());
  auto total = conn.query(count_invitations_sql, {event_id});
  if (!total) return std::unexpected(total.error());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rows->rows) list.push_back(invitation_json(r));
  return nlohmann::json{{"invitations", std::move(list)}, {"total", total->first().integer(0)}};
}

result<nlohmann::json> list_my_invitations(store::connection& conn, std::int64_t user_id) {
  auto rows = conn.query(my_invitations_sql, {user_id, max_my_invitations});
  if (!rows) return std::unexpected(rows.error());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rows->rows) {
    // The status is written as a constant because the query selects pending rows only.
    list.push_back({{"id", r.integer(0)},
                    {"eventId", r.integer(1)},
                    {"eventName", r.text(2)},
                    {"roleName", r.text(3)},
                    {"status", "pending"},
                    {"createdAt", calendar::iso_utc(r.integer(4))},
                    {"invitedBy", r.integer(5)}});
  }
  return nlohmann::json{{"invitations", std::move(list)}};
}

// The checks and the insert are separate statements, so the team's lock must be held throughout.
// Without it, two calls could both count 99 places taken and both insert, leaving 101.
result<nlohmann::json> invite_user(store::connection& conn, std::int64_t event_id, std::int64_t inviter_id,
                                   std::int64_t user_id, std::int64_t role_id, std::int64_t now_ms) {
  auto user = exists(conn, user_exists_sql, {user_id});
  if (!user) return std::unexpected(user.error());
  if (!*user) return fail(status::not_found, fmt::format("User {} not found", user_id));
  // find_role matches the event as well as the id, so a role of another event ends here as not
  // found.
  auto role = find_role(conn, event_id, role_id);
  if (!role) return std::unexpected(role.error());
  if (role->for_owner) return fail(status::conflict, "Only the event's owner holds the owner's role");
  auto member = exists(conn, is_member_sql, {event_id, user_id});
  if (!member) return std::unexpected(member.error());
  if (*member) return fail(status::conflict, fmt::format("User {} is already on this event's team", user_id));
  auto pending = exists(conn, has_pending_sql, {event_id, user_id});
  if (!pending) return std::unexpected(pending.error());
  if (*pending) return fail(status::conflict, fmt::format("User {} already has an open invitation", user_id));
  auto size = conn.query(team_size_sql, {event_id});
  if (!size) return std::unexpected(size.error());
  if (size->first().integer(0) >= max_team_size) {
    return fail(status::conflict, fmt::format("A team has at most {} people, invitations included", max_team_size));
  }
  auto inserted = conn.query(insert_invitation_sql, {event_id, user_id, role_id, role->name, inviter_id, now_ms});
  if (!inserted) return std::unexpected(inserted.error());
  // The notice is written over the same connection as the invitation and points to its new id. An
  // error here is returned although the INSERT has already run, so the caller must not commit
  // after a failure.
  if (auto told = notifications::raise(conn,
                                       {notifications::kind::team_invitation,
                                        user_id,
                                        inviter_id,
                                        {notifications::subject_kind::invitation, inserted->first().integer(0)},
                                        ""},
                                       now_ms);
      !told)
    return std::unexpected(told.error());
  auto all = list_event_invitations(conn, event_id, 1);
  if (!all) return all;
  return all->at("invitations").at(0);
}

result<void> cancel_invitation(store::connection& conn, std::int64_t event_id, std::int64_t invitation_id,
                               std::int64_t now_ms) {
  auto found = find_invitation(conn, invitation_id);
  if (!found) return std::unexpected(found.error());
  // Comparing the event keeps a caller acting for one event from cancelling another event's
  // invitation by its id.
  if (!*found || (*found)->event_id != event_id) return std::unexpected(not_found(invitation_id).error());
  auto closed = conn.query(close_invitation_sql, {invitation_id, std::string("cancelled"), now_ms});
  if (!closed) return std::unexpected(closed.error());
  if (closed->empty()) return fail(status::conflict, "This invitation was already answered or withdrawn");
  return {};
}

// The invitation is read twice: once to learn which team to lock, and again under the lock to
// decide. The membership and the closed invitation are then committed together, so an error on the
// way returns before the commit.
result<nlohmann::json> answer_invitation(store::connection& conn, std::int64_t user_id, std::int64_t invitation_id,
                                         bool accept, std::int64_t now_ms) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto found = find_invitation(conn, invitation_id);
  if (!found) return std::unexpected(found.error());
  // Only the invitee gets past this point, and the check comes before the lock so that a
  // stranger's request does not take it.
  if (!*found || (*found)->invitee != user_id) return not_found(invitation_id);
  const invitation inv = **found;
  if (auto locked = lock_team(conn, inv.event_id); !locked) return std::unexpected(locked.error());
  // The role is read after the lock: a role deleted meanwhile shows here as a cleared role_id.
  auto current = find_invitation(conn, invitation_id);
  if (!current) return std::unexpected(current.error());
  // The first read may be stale by now, since a cancel or another answer can finish while this
  // call waits for the lock.
  if (!*current || (*current)->status != "pending") {
    return fail(status::conflict, "This invitation was already answered or withdrawn");
  }
  nlohmann::json answer = {{"id", invitation_id}, {"eventId", inv.event_id}};
  if (accept) {
    if (!(*current)->role_id)
      return fail(status::conflict, "The role offered no longer exists; ask for a new invitation");
    auto joined = conn.query(join_team_sql, {inv.event_id, user_id, *(*current)->role_id, now_ms});
    if (!joined) return std::unexpected(joined.error());
    // Returning here skips the UPDATE below and the commit, so the invitation is not marked
    // accepted.
    if (joined->empty()) return fail(status::conflict, "You are already on this event's team");
    auto member = member_json(conn, inv.event_id, joined->first().integer(0));
    if (!member) return member;
    answer["member"] = *member;
  }
  const std::string new_status = accept ? "accepted" : "declined";
  auto closed = conn.query(close_invitation_sql, {invitation_id, new_status, now_ms});
  if (!closed) return std::unexpected(closed.error());
  if (closed->empty()) return fail(status::conflict, "This invitation was already answered or withdrawn");
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  // The status joins the answer only after the commit has succeeded.
  answer["status"] = new_status;
  return answer;
}

}  // namespace tavelo::team
