/*
 * Gives the organiser's upcoming events a team, in one transaction. For each event the default
 * roles are made sure of first, then a fixed list of seats is filled with people taken in order
 * from one shared list. Each seat writes an invitation, and an accepted one also writes a
 * membership. The first event gets one more role with one more person.
 */
#include "demo/team_seed.hpp"

#include <array>
#include <string_view>
#include <vector>

#include "calendar/civil_time.hpp"
#include "events/event_access.hpp"
#include "team/team_setup.hpp"

namespace tavelo::demo {
namespace {

using calendar::day_ms;

// The organiser's next events: the first cards of the list have a team.
constexpr std::int64_t events_with_teams = 4;

enum class answer { accepted, pending, declined };
// One place in a team: the role's name, how the invitation was answered and its age. The name must
// match a role of the event, as role_id looks it up by that text.
struct seat {
  std::string_view role;
  answer state;
  std::int64_t days_ago;  // when the invitation was sent
};
// Every event's team; the custom role joins the first event only.
constexpr std::array<seat, 6> seats = {{
    {"Manager", answer::accepted, 40},
    {"Door staff", answer::accepted, 30},
    {"Door staff", answer::accepted, 12},
    {"Manager", answer::pending, 2},
    {"Door staff", answer::pending, 0},
    {"Door staff", answer::declined, 5},
}};
constexpr std::string_view custom_role = "Bar lead";

// An event without an end counts by its start. One that has begun but not ended is still included.
constexpr std::string_view events_sql =
    "SELECT id FROM events WHERE owner_id = $1 AND COALESCE(end_at, start_at) >= $2 ORDER BY start_at LIMIT $3";
constexpr std::string_view people_sql = "SELECT id FROM users WHERE id <> $1 AND role = 'user' ORDER BY id LIMIT $2";
constexpr std::string_view role_sql = "SELECT id FROM event_roles WHERE event_id = $1 AND name = $2";
constexpr std::string_view insert_role_sql =
    "INSERT INTO event_roles (event_id, name, permissions, is_default, for_owner, created_at)"
    " VALUES ($1, $2, $3, 0, 0, $4) RETURNING id";
constexpr std::string_view insert_member_sql =
    "INSERT INTO event_members (event_id, user_id, role_id, is_owner, created_at) VALUES ($1, $2, $3, 0, $4)";
constexpr std::string_view insert_invitation_sql =
    "INSERT INTO event_invitations (event_id, invitee_user_id, role_id, role_name, invited_by, status, created_at,"
    " answered_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)";

std::string_view status_of(answer a) {
  switch (a) {
    case answer::accepted:
      return "accepted";
    case answer::pending:
      return "pending";
    case answer::declined:
      return "declined";
  }
  // Reached only by a value outside the enumeration; the function has to return something there.
  return "pending";
}

// Finds a role by its name within one event. The role must have been created before, by
// ensure_team or by the insert of the custom role; a missing one is an internal error and ends the
// seeding.
result<std::int64_t> role_id(store::connection& conn, std::int64_t event_id, std::string_view name) {
  auto rows = conn.query(role_sql, {event_id, std::string(name)});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return fail(status::internal, "demo team without its default roles");
  return rows->first().integer(0);
}

// Writes the invitation in every case and the membership only for an accepted one, with the same
// role and the same time as the answer.
result<void> seat_person(store::connection& conn, std::int64_t event_id, std::int64_t organiser_id, std::int64_t person,
                         std::string_view role, answer state, std::int64_t sent_at) {
  auto role_row = role_id(conn, event_id, role);
  if (!role_row) return std::unexpected(role_row.error());
  // Answers come a quarter of a day, six hours, after the invitation. The answered seats are all
  // at least three days old, so no answer lies in the future; the seat sent today is pending and
  // has none.
  const store::value answered = state == answer::pending ? store::value(nullptr) : store::value(sent_at + day_ms / 4);
  if (auto ok = team::run(conn, insert_invitation_sql,
                          {event_id, person, *role_row, std::string(role), organiser_id, std::string(status_of(state)),
                           sent_at, answered});
      !ok) {
    return ok;
  }
  if (state != answer::accepted) return {};
  return team::run(conn, insert_member_sql, {event_id, person, *role_row, sent_at + day_ms / 4});
}

}  // namespace

result<void> seed_teams(store::database& db, std::int64_t organiser_id, std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  auto events = (*conn)->query(events_sql, {organiser_id, now_ms, events_with_teams});
  if (!events) return std::unexpected(events.error());
  // Room for six seats and the custom role on each event, 4 x 7 = 28 people. As only the first
  // event takes the seventh, at most 25 are used.
  const std::int64_t needed = events_with_teams * static_cast<std::int64_t>(seats.size() + 1);
  auto people = (*conn)->query(people_sql, {organiser_id, needed});
  if (!people) return std::unexpected(people.error());

  // Runs on across the events and is never reset, so no person is seated twice.
  std::size_t next_person = 0;
  bool first = true;
  for (const auto& row : events->rows) {
    auto e = events::load_event(**conn, row.integer(0));
    if (!e) return std::unexpected(e.error());
    // Dated 60 days back, before the oldest invitation of 40 days. It has to come before the
    // seats, which look up its roles.
    if (auto ok = team::ensure_team(**conn, *e, now_ms - 60 * day_ms); !ok) return ok;
    for (const auto& s : seats) {
      // With too few people the remaining seats stay empty, which is not an error.
      if (next_person >= people->rows.size()) break;
      const auto person = people->rows[next_person++].integer(0);
      if (auto ok = seat_person(**conn, e->id, organiser_id, person, s.role, s.state, now_ms - s.days_ago * day_ms);
          !ok) {
        return ok;
      }
    }
    // The custom role is created only if someone is left to hold it.
    if (first && next_person < people->rows.size()) {
      // The two permissions are joined into one value with a bitwise or, as the role stores them
      // in a single column.
      const auto permissions = events::permission_of(events::capability::read_attendees) |
                               events::permission_of(events::capability::read_analytics);
      // Inserted before the person is seated, because seat_person finds the role by its name.
      if (auto ok = team::run(**conn, insert_role_sql, {e->id, std::string(custom_role), permissions, now_ms}); !ok) {
        return ok;
      }
      const auto person = people->rows[next_person++].integer(0);
      if (auto ok =
              seat_person(**conn, e->id, organiser_id, person, custom_role, answer::accepted, now_ms - 3 * day_ms);
          !ok) {
        return ok;
      }
    }
    first = false;
  }
  return tx->commit();
}

}  // namespace tavelo::demo
