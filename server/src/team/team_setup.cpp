/*
 * Creates an event's team the first time it is needed and provides the row lock that serialises
 * later changes. The row in event_teams is both the mark that a team exists and the thing that is
 * locked, so ensure_team has to come before lock_team. Writers call the two inside their own
 * transaction, while ensure_team_for_read opens one itself when the team is missing.
 */
#include "team/team_setup.hpp"

#include "events/event_access.hpp"

namespace tavelo::team {
namespace {

constexpr std::string_view team_exists_sql = "SELECT 1 FROM event_teams WHERE event_id = $1";
// Returns a row only to the request that inserted it; an existing team gives an empty result, not
// an error.
constexpr std::string_view claim_team_sql =
    "INSERT INTO event_teams (event_id, created_at) VALUES ($1, $2) ON CONFLICT (event_id) DO NOTHING"
    " RETURNING event_id";
constexpr std::string_view insert_default_role_sql =
    "INSERT INTO event_roles (event_id, name, permissions, is_default, for_owner, created_at)"
    " VALUES ($1, $2, $3, 1, $4, $5) RETURNING id";
constexpr std::string_view insert_owner_sql =
    "INSERT INTO event_members (event_id, user_id, role_id, is_owner, created_at) VALUES ($1, $2, $3, 1, $4)";
// A write that changes nothing, for its row lock (SQLite's writer holds the whole file anyway).
constexpr std::string_view lock_team_sql = "UPDATE event_teams SET created_at = created_at WHERE event_id = $1";

}  // namespace

result<void> run(store::connection& conn, std::string_view sql, std::initializer_list<store::value> params) {
  auto done = conn.query(sql, params);
  if (!done) return std::unexpected(done.error());
  return {};
}

result<void> ensure_team(store::connection& conn, const events::event& e, std::int64_t now_ms) {
  // Only the request whose insert claims the team row fills it; a concurrent one waits for it.
  auto claimed = conn.query(claim_team_sql, {e.id, now_ms});
  if (!claimed) return std::unexpected(claimed.error());
  if (claimed->empty()) return {};
  bool first = true;
  // Order counts: the first default role becomes the owner's, with for_owner set to 1, and the
  // rest get 0.
  for (const auto& role : events::default_roles()) {
    auto inserted = conn.query(insert_default_role_sql,
                               {e.id, std::string(role.name), role.permissions, std::int64_t{first ? 1 : 0}, now_ms});
    if (!inserted) return std::unexpected(inserted.error());
    // The owner's membership needs the id the database just gave that role, so it can be inserted
    // only after it.
    if (first) {
      if (auto ok = run(conn, insert_owner_sql, {e.id, e.owner_id, inserted->first().integer(0), now_ms}); !ok) {
        return ok;
      }
    }
    first = false;
  }
  return {};
}

result<void> ensure_team_for_read(store::connection& conn, const events::event& e, std::int64_t now_ms) {
  // A plain look first, so that reading an existing team opens no transaction. Two readers may
  // both find it missing; the claim in ensure_team still lets only one fill it.
  auto exists = conn.query(team_exists_sql, {e.id});
  if (!exists) return std::unexpected(exists.error());
  if (!exists->empty()) return {};
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  if (auto ok = ensure_team(conn, e, now_ms); !ok) return ok;
  return tx->commit();
}

result<void> lock_team(store::connection& conn, std::int64_t event_id) { return run(conn, lock_team_sql, {event_id}); }

}  // namespace tavelo::team
