/*
 * Turns the HTTP requests about an event's team into calls on the team functions, and their
 * results into JSON answers. Reads of one event's team go through read_team, and changes to it
 * through change_team, which wraps the route's own step in a transaction holding the team's lock.
 * Both check the caller's rights before the team is set up, so a request without them creates
 * nothing. The routes for a person's own invitations bypass both and work from the caller's user
 * id. Errors pass outward as results, and the first one ends the request.
 */
#include "team/team_routes.hpp"

#include <functional>

#include <fmt/format.h>

#include "events/event_access.hpp"
#include "requests/query_string.hpp"
#include "team/invitations.hpp"
#include "team/members.hpp"
#include "team/roles.hpp"
#include "team/team_setup.hpp"

namespace tavelo::team {
namespace {

using events::capability;

// Selects the listing that read_team returns, so that the four GET routes share one sequence of
// checks.
enum class team_read { members, roles, invitations, stats };

// Checks the path and query before asking for a connection, then access, then set-up, and only
// then runs the chosen query. Each step needs what the one before it produced.
http::handler_result read_team(const clock& time, http::context& ctx, const http::principal& caller, team_read what) {
  auto id = requests::path_id(ctx.param("id"), "Event");
  if (!id) return std::unexpected(id.error());
  // Parsed before the choice of listing, so a limit that is refused fails all four reads, even
  // roles and statistics, which do not use it.
  auto limit = requests::query_integer(ctx.req, "limit", max_team_size, 1, max_team_size);
  if (!limit) return std::unexpected(limit.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // Access comes before set-up: a caller without read_team must not cause the team's rows to be
  // written.
  auto e = events::load_event_for(**conn, *id, caller.user_id, capability::read_team);
  if (!e) return std::unexpected(e.error());
  // An event whose team was never used has no roles or members yet, so even this GET may write
  // them before it lists them.
  if (auto ok = ensure_team_for_read(**conn, *e, time.now_ms()); !ok) return std::unexpected(ok.error());
  // The switch has no default branch: a new team_read value needs its own case, or the answer
  // keeps this initial value.
  result<nlohmann::json> answer;
  switch (what) {
    case team_read::members:
      answer = list_members(**conn, e->id, *limit);
      break;
    case team_read::roles:
      answer = list_roles(**conn, e->id);
      break;
    case team_read::invitations:
      answer = list_event_invitations(**conn, e->id, *limit);
      break;
    case team_read::stats:
      answer = team_stats(**conn, e->id);
      break;
  }
  if (!answer) return std::unexpected(answer.error());
  return http::json_response(200, *answer);
}

// A positive whole number in the body, or a 400 naming the field.
result<std::int64_t> body_id(const nlohmann::json& body, std::string_view field, std::string_view what) {
  auto it = body.find(field);
  // The order matters: the iterator is read only once the field is known to exist, and the number
  // only once it is known to be an integer. For "userId", 7 is accepted, while "7", 7.0, 0 and -3
  // get the 400. An unsigned number too large for int64 turns negative in the conversion and is
  // refused as well.
  if (it == body.end() || !it->is_number_integer() || it->get<std::int64_t>() <= 0) {
    return fail(status::bad_request, fmt::format("Field '{}' must be {} id", field, what));
  }
  return it->get<std::int64_t>();
}

// One change to a team: the access check, the team set up and locked, the access checked again
// under the lock, the change, the commit. Every change to the team takes that lock, so the second
// check sees the team as the change will: a member removed meanwhile changes nothing.
using team_change = std::function<result<nlohmann::json>(store::connection&, const events::event&,
                                                         const nlohmann::json& body, std::int64_t now_ms)>;

// The caller supplies only the change itself; everything that must surround it stays here. A
// return before the commit leaves the transaction uncommitted, so an error in the change also
// discards roles and members that ensure_team added in the same request.
http::handler_result change_team(const clock& time, http::context& ctx, const http::principal& caller, bool reads_body,
                                 int success_status, const team_change& change) {
  auto id = requests::path_id(ctx.param("id"), "Event");
  if (!id) return std::unexpected(id.error());
  // Routes that read no body pass this empty object to their change, which leaves it unused.
  nlohmann::json body = nlohmann::json::object();
  if (reads_body) {
    // Parsed before the connection is requested, so a malformed body is refused without any
    // database work.
    auto parsed = http::parse_json_object(ctx.req);
    if (!parsed) return std::unexpected(parsed.error());
    body = std::move(*parsed);
  }
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  // This first check keeps a caller without manage_team from setting up the team or waiting for
  // its lock.
  auto e = events::load_event_for(**conn, *id, caller.user_id, capability::manage_team);
  if (!e) return std::unexpected(e.error());
  // One reading of the clock serves both set-up and change, so rows written by the same request
  // carry the same time.
  const auto now = time.now_ms();
  if (auto ok = ensure_team(**conn, *e, now); !ok) return std::unexpected(ok.error());
  // Must follow ensure_team: the lock is an update of the team's row, and with no row yet it would
  // match nothing and lock nothing.
  if (auto ok = lock_team(**conn, e->id); !ok) return std::unexpected(ok.error());
  // Replaces the event as well as repeating the check, so the change works with values read under
  // the lock.
  e = events::load_event_for(**conn, *id, caller.user_id, capability::manage_team);
  if (!e) return std::unexpected(e.error());
  auto answer = change(**conn, *e, body, now);
  if (!answer) return std::unexpected(answer.error());
  // The answer is already built but goes out only after the commit succeeds; a failed commit must
  // not be reported as a change made.
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return http::json_response(success_status, *answer);
}

// The change handlers call this inside their change step, so a malformed second id in the path is
// reported only after the caller's access to the event has been checked.
result<std::int64_t> path_param(http::context& ctx, std::string_view name, std::string_view what) {
  return requests::path_id(ctx.param(name), what);
}

// There is no event in the path, and so no team right to check: the invited person need not belong
// to the team. The caller's user id alone decides what is listed.
http::handler_result my_invitations(http::context& ctx, const http::principal& caller) {
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto answer = list_my_invitations(**conn, caller.user_id);
  if (!answer) return std::unexpected(answer.error());
  return http::json_response(200, *answer);
}

// Serves both accepting and declining; the flag is the only difference. No event access is
// checked, and the user id is passed together with the invitation id so that the two can be
// matched.
http::handler_result answer(const clock& time, http::context& ctx, const http::principal& caller, bool accept) {
  auto id = path_param(ctx, "invitationId", "Invitation");
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto done = answer_invitation(**conn, caller.user_id, *id, accept, time.now_ms());
  if (!done) return std::unexpected(done.error());
  return http::json_response(200, *done);
}

}  // namespace

void add_team_routes(http::router& routes, const clock& time) {
  // The handlers keep this pointer for as long as they are registered, so the clock must outlive
  // the routes.
  const auto* t = &time;
  struct read_route {
    const char* path;
    team_read what;
  };
  static constexpr read_route reads[] = {
      {"/api/events/{id}/team/members", team_read::members},
      {"/api/events/{id}/team/roles", team_read::roles},
      {"/api/events/{id}/team/invitations", team_read::invitations},
      {"/api/events/{id}/team/stats", team_read::stats},
  };
  for (const auto& r : reads) {
    // The table entry is copied into the handler, which runs on later requests, when the loop
    // variable is gone.
    routes.add_signed_in("GET", r.path, [t, r](http::context& ctx, const http::principal& caller) {
      return read_team(*t, ctx, caller, r.what);
    });
  }

  // The inner function may capture the request and caller by reference because change_team runs it
  // before returning; the outer handler is kept and therefore copies the clock pointer.
  routes.add_signed_in("POST", "/api/events/{id}/team/invite-user", [t](http::context& ctx, const http::principal& c) {
    return change_team(*t, ctx, c, true, 201,
                       [&](store::connection& conn, const events::event& e, const nlohmann::json& body,
                           std::int64_t now) -> result<nlohmann::json> {
                         // Fields are checked in this order, so a body lacking both is told about
                         // userId first.
                         auto user = body_id(body, "userId", "a user's");
                         if (!user) return std::unexpected(user.error());
                         auto role = body_id(body, "roleId", "a role's");
                         if (!role) return std::unexpected(role.error());
                         return invite_user(conn, e.id, c.user_id, *user, *role, now);
                       });
  });
  // Takes no body. The answer is put together from the id in the path once the cancellation has
  // succeeded.
  routes.add_signed_in("DELETE", "/api/events/{id}/team/invitations/{invitationId}",
                       [t](http::context& ctx, const http::principal& c) {
                         return change_team(*t, ctx, c, false, 200,
                                            [&](store::connection& conn, const events::event& e, const nlohmann::json&,
                                                std::int64_t now) -> result<nlohmann::json> {
                                              auto id = path_param(ctx, "invitationId", "Invitation");
                                              if (!id) return std::unexpected(id.error());
                                              if (auto ok = cancel_invitation(conn, e.id, *id, now); !ok) {
                                                return std::unexpected(ok.error());
                                              }
                                              return nlohmann::json{{"id", *id}, {"status", "cancelled"}};
                                            });
                       });
  // The time goes unnamed because removing a member does not use it. The event id is passed along
  // with the member id, which ties the removal to the event whose rights were checked.
  routes.add_signed_in("DELETE", "/api/events/{id}/team/members/{memberId}",
                       [t](http::context& ctx, const http::principal& c) {
                         return change_team(*t, ctx, c, false, 200,
                                            [&](store::connection& conn, const events::event& e, const nlohmann::json&,
                                                std::int64_t) -> result<nlohmann::json> {
                                              auto id = path_param(ctx, "memberId", "Member");
                                              if (!id) return std::unexpected(id.error());
                                              if (auto ok = remove_member(conn, e.id, *id); !ok)
                                                return std::unexpected(ok.error());
                                              return nlohmann::json{{"id", *id}, {"removed", true}};
                                            });
                       });
  // The path says which member and the body says which role. Both ids are validated before
  // anything is changed.
  routes.add_signed_in("PATCH", "/api/events/{id}/team/members/{memberId}/role",
                       [t](http::context& ctx, const http::principal& c) {
                         return change_team(*t, ctx, c, true, 200,
                                            [&](store::connection& conn, const events::event& e,
                                                const nlohmann::json& body, std::int64_t) -> result<nlohmann::json> {
                                              auto id = path_param(ctx, "memberId", "Member");
                                              if (!id) return std::unexpected(id.error());
                                              auto role = body_id(body, "roleId", "a role's");
                                              if (!role) return std::unexpected(role.error());
                                              return change_member_role(conn, e.id, *id, *role);
                                            });
                       });
  // Captures nothing, since a new role depends only on the event, the body and the time. Fields
  // that fail to parse end the request before the commit.
  routes.add_signed_in("POST", "/api/events/{id}/team/roles", [t](http::context& ctx, const http::principal& c) {
    return change_team(*t, ctx, c, true, 201,
                       [](store::connection& conn, const events::event& e, const nlohmann::json& body,
                          std::int64_t now) -> result<nlohmann::json> {
                         auto fields = parse_role_fields(body);
                         if (!fields) return std::unexpected(fields.error());
                         return create_role(conn, e.id, *fields, now);
                       });
  });
  // Whether a role is still unused is decided under the team's lock, so no other team change can
  // hand it to somebody between that check and the commit.
  routes.add_signed_in("DELETE", "/api/events/{id}/team/roles/{roleId}",
                       [t](http::context& ctx, const http::principal& c) {
                         return change_team(*t, ctx, c, false, 200,
                                            [&](store::connection& conn, const events::event& e, const nlohmann::json&,
                                                std::int64_t) -> result<nlohmann::json> {
                                              auto id = path_param(ctx, "roleId", "Role");
                                              if (!id) return std::unexpected(id.error());
                                              if (auto ok = delete_role(conn, e.id, *id); !ok)
                                                return std::unexpected(ok.error());
                                              return nlohmann::json{{"id", *id}, {"deleted", true}};
                                            });
                       });

  // Registered directly, without a wrapping function, because it needs no clock.
  routes.add_signed_in("GET", "/api/team/invitations", my_invitations);
  // Registers two paths that differ in their last segment: "accept" passes true and "decline"
  // passes false. Both values are copied into the handler, as they change with the next turn of
  // the loop.
  for (auto [suffix, accept] : {std::pair{"accept", true}, std::pair{"decline", false}}) {
    routes.add_signed_in(
        "POST", std::string("/api/team/invitations/{invitationId}/") + suffix,
        [t, accept](http::context& ctx, const http::principal& c) { return answer(*t, ctx, c, accept); });
  }
}

}  // namespace tavelo::team
