// Writes that check the caller's place on an event's team, through the real server: a member taken
// off the team is refused by every write route, and one taken off while writing has no write land
// after the removal.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "concurrent_requests.hpp"
#include "database_probe.hpp"
#include "organiser_api.hpp"
#include "team_membership.hpp"

namespace tavelo::testing {
namespace {

using namespace std::chrono_literals;

// Event 7 with "/team" gives "/api/events/7/team"; without a second argument it is the path of the
// event itself.
std::string event_path(std::int64_t id, const std::string& rest = {}) {
  return "/api/events/" + std::to_string(id) + rest;
}

// The member's role is given this whole list, so that a refusal after the removal comes from the
// lost membership and not from a permission the role lacked.
const nlohmann::json every_permission = {"edit_event",       "read_attendees", "check_in",           "read_analytics",
                                         "read_revenue",     "manage_pricing", "manage_promo_codes", "manage_team",
                                         "manage_geofences", "send_blasts",    "read_team"};

nlohmann::json zone_body(std::int64_t event_id, const std::string& name) {
  return {{"eventId", event_id}, {"name", name}, {"latitude", 40.7}, {"longitude", -74}, {"radiusMeters", 150}};
}

// A guest with a phone number on the event, so that a blast has somebody to reach.
std::int64_t add_guest(database_probe& db, std::int64_t owner_id, std::int64_t event_id, const std::string& phone) {
  // Written straight to the tables, without a sign-in: the guest only has to exist. Each INSERT
  // ends in RETURNING because db.integer hands back a number from the statement's result.
  const auto user = db.integer(
      "INSERT INTO users (phone_number, first_name, created_at, updated_at) VALUES ($1, 'Guest', 1, 1) RETURNING id",
      {phone});
  const auto attendee = db.integer(
      "INSERT INTO attendees (event_id, user_id, status, created_at) VALUES ($1, $2, 'confirmed', 1) RETURNING id",
      {event_id, user});
  db.integer(
      "INSERT INTO owner_contacts (owner_id, user_id, event_count, first_seen_at, last_seen_at)"
      " VALUES ($1, $2, 1, 1, 1) RETURNING user_id",
      {owner_id, user});
  // This is the attendee's id, not the user's; the check-in request takes the former.
  return attendee;
}

// Throws unless the thing was really created. A target that was missing from the start would also
// answer 404 later and make a refusal look right for the wrong reason.
nlohmann::json created(organiser_api& who, const std::string& path, const nlohmann::json& body) {
  auto answer = who.post(path, body);
  if (answer.status != 201) throw std::runtime_error("POST " + path + ": " + answer.body);
  return answer.json();
}

std::int64_t id_of(const nlohmann::json& body) { return body.at("id").get<std::int64_t>(); }

// Creates one target for each kind of write, lets the member join with every permission, removes
// them, and then sends the writes with the member's still signed-in session. The answers are
// checked first, then the database, in case a refused write left something behind.
TEST(WriteAccess, AMemberTakenOffTheTeamIsRefusedByEveryWriteRoute) {
  server_process server;
  database_probe db(server);
  organiser_api owner(server, "+15550232000");
  organiser_api member(server, "+15550232001");
  organiser_api invitee(server, "+15550232002");
  const auto event = owner.create_event("Harbour lights");
  const auto guest = add_guest(db, owner.user_id(), event, "+15550232003");
  add_team_role(owner, event, "Everything", every_permission);
  const auto door = team_role_id(owner, event, "Door staff");
  // A role without permissions that nobody holds. It is the target for both the role change and
  // the role deletion in the list below.
  const auto spare_role = add_team_role(owner, event, "Spare", nlohmann::json::array());

  // Things of the event's for the member to act on once removed.
  const auto zone = id_of(created(owner, "/api/geofences", zone_body(event, "Quay")));
  const auto tier = id_of(created(owner, event_path(event, "/pricing/tiers"), {{"name", "General"}}));
  const auto rule = id_of(created(owner, event_path(event, "/pricing/tiers/" + std::to_string(tier) + "/pricing"),
                                  {{"name", "Early bird"}, {"priceCents", 900}}));
  const auto code = id_of(created(owner, event_path(event, "/promo-codes"),
                                  {{"code", "HARBOUR"}, {"discountType", "fixed"}, {"discountValue", 5}}));
  const auto invitation =
      id_of(created(owner, event_path(event, "/team/invite-user"), {{"userId", invitee.user_id()}, {"roleId", door}}));
  organiser_api colleague(server, "+15550232004");
  // Somebody who has not been invited yet, so that the member's invitation would be a valid one.
  const auto outsider =
      db.integer("INSERT INTO users (phone_number, created_at, updated_at) VALUES ('+15550232005', 1, 1) RETURNING id");
  const auto colleague_member = join_team(owner, event, colleague, "Door staff");

  struct write {
    std::string method;
    std::string path;
    nlohmann::json body;
  };
  const std::string tiers = event_path(event, "/pricing/tiers");
  const std::string team = event_path(event, "/team");
  // The ids are of things that exist and the bodies are meant to be acceptable, so the lost
  // membership is what remains to explain a 404. Since nothing may take effect, a deletion can
  // stand before another write on the same thing, as with the tier and its pricing.
  const std::vector<write> writes = {
      {"PATCH", event_path(event), {{"name", "Taken over"}}},
      {"POST", event_path(event, "/check-ins"), {{"attendeeId", guest}}},
      {"POST", "/api/geofences", zone_body(event, "Pier")},
      {"PATCH", "/api/geofences/" + std::to_string(zone), {{"name", "Renamed"}}},
      {"PATCH", "/api/geofences/" + std::to_string(zone) + "/toggle", {{"enabled", false}}},
      {"DELETE", "/api/geofences/" + std::to_string(zone), nullptr},
      {"POST", event_path(event, "/text-blasts"), {{"message", "Doors at eight"}}},
      {"POST", tiers, {{"name", "VIP"}}},
      {"DELETE", tiers + "/" + std::to_string(tier), nullptr},
      {"POST", tiers + "/" + std::to_string(tier) + "/pricing", {{"name", "Late"}, {"priceCents", 1200}}},
      {"DELETE", tiers + "/" + std::to_string(tier) + "/pricing/" + std::to_string(rule), nullptr},
      {"POST",
       event_path(event, "/promo-codes"),
       {{"code", "STEAL"}, {"discountType", "percentage"}, {"discountValue", 100}}},
      {"PATCH", event_path(event, "/promo-codes/" + std::to_string(code)), {{"isActive", false}}},
      {"DELETE", event_path(event, "/promo-codes/" + std::to_string(code)), nullptr},
      {"POST", team + "/invite-user", {{"userId", outsider}, {"roleId", door}}},
      {"DELETE", team + "/invitations/" + std::to_string(invitation), nullptr},
      {"DELETE", team + "/members/" + std::to_string(colleague_member), nullptr},
      {"PATCH", team + "/members/" + std::to_string(colleague_member) + "/role", {{"roleId", spare_role}}},
      {"POST", team + "/roles", {{"name", "Sneaky"}, {"permissions", every_permission}}},
      {"DELETE", team + "/roles/" + std::to_string(spare_role), nullptr},
      {"POST", event_path(event, "/attendees/export"), nlohmann::json::object()},
  };
  // Whatever is neither POST nor PATCH goes out as DELETE, and the body, null for those entries,
  // is not sent.
  auto send = [&](const write& w) {
    return w.method == "POST"    ? member.post(w.path, w.body)
           : w.method == "PATCH" ? member.patch(w.path, w.body)
                                 : member.del(w.path);
  };

  // This is the id of the membership, which the removal below addresses, and not the user's id.
  const auto member_id = join_team(owner, event, member, "Everything");
  // While on the team the member may read each of these; the writes themselves are left for after.
  ASSERT_EQ(member.get("/api/geofences?eventId=" + std::to_string(event)).status, 200);
  // The removal must have succeeded before the loop starts, or its answers would say nothing about
  // a former member.
  ASSERT_EQ(owner.del(member_path(event, member_id)).status, 200);
  for (const auto& w : writes) {
    auto answer = send(w);
    EXPECT_EQ(answer.status, 404) << w.method << " " << w.path << " -> " << answer.body;
  }
  // One query covers three of the writes: a rename would change the name, a toggle would clear
  // enabled, and a deletion would take the row away.
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM geofences WHERE event_id = $1 AND enabled = 1 AND name = 'Quay'", {event}),
            1);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM text_blasts WHERE event_id = $1", {event}), 0);
  // Deleted tiers keep their row and get a deleted_at. An added VIP tier would make this 2, and a
  // deleted General tier would make it 0.
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM ticket_tiers WHERE event_id = $1 AND deleted_at IS NULL", {event}), 1);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM event_members WHERE event_id = $1", {event}), 2) << "owner and colleague";
  EXPECT_EQ(owner.get(event_path(event)).json().at("name"), "Harbour lights");
}

// One kind of write the member keeps sending while the owner takes them off the team.
struct raced_write {
  // Shown in the trace of a failure and used in the name of the event made for this kind.
  std::string name;
  // The member's n-th write of this kind on the event.
  std::function<http_answer(http_client&, const std::string& token, std::int64_t event, std::int64_t door, int n)> send;
  // How many such writes the event holds ($1: the event).
  std::string count_sql;
};

// Takes the client and the token as arguments, so that each concurrent call works with the client
// it was handed and not with a shared organiser_api.
http_answer send_json(http_client& client, const server_process& server, const std::string& method,
                      const std::string& path, const nlohmann::json& body, const std::string& token) {
  return client.send(method, server.url(path), body.dump(),
                     {"Content-Type: application/json", "Authorization: Bearer " + token});
}

// In every round the member joins again, and five writes then run against one removal. A write may
// win or lose that race; what must not happen is that the event gains a row after the count taken
// when the removal was answered.
TEST(WriteAccess, NoWriteOfAMemberLandsAfterTheirRemovalEvenWhenTheyRace) {
  // Up to 40 blasts go to one event here. The cap is raised far above that, so that it cannot be
  // what refuses one.
  server_process server(
      {.extra_args = {"--blast-daily-cap", "1000000"}, .database_url = std::nullopt, .sms_outbox = std::nullopt});
  database_probe db(server);
  organiser_api owner(server, "+15550232100");
  organiser_api member(server, "+15550232101");
  constexpr int rounds = 8;
  constexpr int writers = 5;
  // Invitees for the team's own race, one per write.
  std::vector<std::int64_t> invitees;
  // 8 rounds of 5 writes need 40 users, indexed 0 to 39. Each is invited once at most, so an
  // invitation cannot fail because an earlier round already made it.
  for (int n = 0; n < rounds * writers; ++n) {
    invitees.push_back(
        db.integer("INSERT INTO users (phone_number, created_at, updated_at) VALUES ($1, 1, 1) RETURNING id",
                   {"+1555023" + std::to_string(3000 + n)}));
  }

  // Each kind puts n into what it creates, or uses it to pick the invitee. That keeps the writes
  // distinct, since a refusal as a duplicate would be neither of the two answers the test accepts.
  const std::vector<raced_write> kinds = {
      {"geofence",
       [&](http_client& c, const std::string& t, std::int64_t e, std::int64_t, int n) {
         return send_json(c, server, "POST", "/api/geofences", zone_body(e, "Zone " + std::to_string(n)), t);
       },
       "SELECT COUNT(*) FROM geofences WHERE event_id = $1"},
      {"text blast",
       [&](http_client& c, const std::string& t, std::int64_t e, std::int64_t, int n) {
         return send_json(c, server, "POST", event_path(e, "/text-blasts"), {{"message", "Call " + std::to_string(n)}},
                          t);
       },
       "SELECT COUNT(*) FROM text_blasts WHERE event_id = $1"},
      {"ticket tier",
       [&](http_client& c, const std::string& t, std::int64_t e, std::int64_t, int n) {
         return send_json(c, server, "POST", event_path(e, "/pricing/tiers"), {{"name", "Tier " + std::to_string(n)}},
                          t);
       },
       "SELECT COUNT(*) FROM ticket_tiers WHERE event_id = $1"},
      {"promo code",
       [&](http_client& c, const std::string& t, std::int64_t e, std::int64_t, int n) {
         return send_json(c, server, "POST", event_path(e, "/promo-codes"),
                          {{"code", "RACE" + std::to_string(n)}, {"discountType", "fixed"}, {"discountValue", 1}}, t);
       },
       "SELECT COUNT(*) FROM promo_codes WHERE event_id = $1"},
      {"team invitation",
       [&](http_client& c, const std::string& t, std::int64_t e, std::int64_t door, int n) {
         // The index stays within invitees because n runs from 0 to rounds * writers - 1, the same
         // range that filled it.
         return send_json(c, server, "POST", event_path(e, "/team/invite-user"),
                          {{"userId", invitees[static_cast<std::size_t>(n)]}, {"roleId", door}}, t);
       },
       "SELECT COUNT(*) FROM event_invitations WHERE event_id = $1"},
  };

  const std::string owner_token = owner.tokens().access_token;
  const std::string member_token = member.tokens().access_token;
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const auto event = owner.create_event("Race of " + kind.name);
    // The event's id makes the number different for each event: event 3 gives +15550234003. The
    // invitees' numbers end in 3000 to 3039 and do not meet these.
    add_guest(db, owner.user_id(), event, "+1555023" + std::to_string(4000 + event));
    add_team_role(owner, event, "Everything", every_permission);
    const auto door = team_role_id(owner, event, "Door staff");
    // These two only explain a failure, by showing whether the race had both outcomes. The verdict
    // rests on late.
    int landed = 0;
    int refused = 0;
    std::int64_t late = 0;
    for (int round = 0; round < rounds; ++round) {
      const auto member_id = join_team(owner, event, member, "Everything");
      // Stays -1 if the removal fails, but the ASSERT on its answer then stops the test before the
      // value is used.
      std::int64_t at_removal = -1;
      // Call 0 removes the member and calls 1 to 5 write. Only call 0 touches db and at_removal,
      // and the test reads at_removal after all_at_once has returned, so neither needs a lock.
      auto answers = all_at_once(writers + 1, [&](int i, http_client& client) {
        // Numbers the writes without gaps across rounds: in round 2, call 3 sends number 2 * 5 + 3
        // - 1 = 12.
        if (i > 0) return kind.send(client, member_token, event, door, round * writers + i - 1);
        // Staggered a little, so that some writes start before the removal and some after.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
        auto removed = client.send("DELETE", server.url(member_path(event, member_id)), {},
                                   {"Authorization: Bearer " + owner_token});
        // Counted as soon as the removal has been answered, when it must already be in force. Rows
        // that turn up beyond this count were written too late.
        if (removed.status == 200) at_removal = db.integer(kind.count_sql, {event});
        return removed;
      });
      ASSERT_EQ(answers[0].status, 200) << answers[0].body;
      for (int i = 1; i <= writers; ++i) {
        const auto& a = answers[static_cast<std::size_t>(i)];
        if (a.status == 201) {
          ++landed;
        } else {
          // Besides success, only 404 will do. Another status, such as a server error from the
          // collision, ends the test here.
          ASSERT_EQ(a.status, 404) << a.body;
          ++refused;
        }
      }
      // Rows from earlier rounds are in both counts and cancel out. With 3 rows at the removal and
      // 3 now this adds 0; a fourth that slipped in afterwards would add 1.
      late += db.integer(kind.count_sql, {event}) - at_removal;
    }
    // Checked once per kind, after its last round, and with EXPECT, so that the remaining kinds
    // still run when one of them fails.
    EXPECT_EQ(late, 0) << "writes that landed after the removal had committed (" << landed << " landed, " << refused
                       << " refused)";
  }
}

}  // namespace
}  // namespace tavelo::testing
