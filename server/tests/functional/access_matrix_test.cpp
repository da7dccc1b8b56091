// Who may use which event-scoped route: every route against the owner, each default role, a
// stranger and a member removed a moment ago.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "organiser_api.hpp"
#include "store/database.hpp"

namespace tavelo::testing {
namespace {

// The last two both stand outside the team: the stranger never joined, while the removed person
// was a manager until just before the calls. The same refusals are expected for both.
enum class who { owner, manager, door_staff, stranger, removed };

// Gives the failure messages a readable name. The return after the switch is reached only by a
// value outside the enum.
constexpr const char* name_of(who w) {
  switch (w) {
    case who::owner:
      return "owner";
    case who::manager:
      return "manager";
    case who::door_staff:
      return "door staff";
    case who::stranger:
      return "stranger";
    case who::removed:
      return "removed member";
  }
  return "?";
}

// What a route needs. The expected answers follow from the roles' parts: the owner may do all;
// a manager all but change the team; door staff see the guest list and check guests in.
enum class need {
  edit,
  attendees,
  check_in,
  analytics,
  revenue,
  pricing,
  promo_codes,
  geofences,
  // Kept apart from manage_team because a manager may read the members, roles and invitations but
  // not change them.
  read_team,
  manage_team,
  blasts
};

// States the expected permissions independently of the server, so a role that gains or loses a
// right there shows up as a mismatch. Stranger and removed fall into the default and may do
// nothing. For door staff, attendees gives true and revenue false.
bool may(who w, need n) {
  switch (w) {
    case who::owner:
      return true;
    case who::manager:
      return n != need::manage_team;
    case who::door_staff:
      return n == need::attendees || n == need::check_in;
    default:
      return false;
  }
}

// One row of the matrix: a call, the permission it takes and the status expected for those who
// have it. The status of a refusal is not stored, because it depends on the person and is worked
// out in the loop.
struct route {
  const char* method;
  std::string path;
  need needs;
  int success;
  // A fresh body per call, so that repeated creations do not collide.
  std::function<nlohmann::json(int)> body = [](int) { return nlohmann::json(nullptr); };
  // For routes on one record that a call may remove: a fresh record's path per call.
  std::function<std::string()> fresh_path = nullptr;
};

// Creates through the owner and answers the new record's id.
std::int64_t created_id(organiser_api& owner, const std::string& path, const nlohmann::json& body) {
  // Throws instead of using ASSERT, because the fatal assertions of GoogleTest work only in
  // functions that return void. The exception still fails the running test.
  auto made = owner.post(path, body);
  if (made.status != 201) throw std::runtime_error("create " + path + ": " + made.body);
  return made.json().at("id").get<std::int64_t>();
}

// The ids of the default roles are not written into the test, so they are looked up by their exact
// name through the owner.
std::int64_t role_named(organiser_api& owner, const std::string& base, const std::string& name) {
  for (const auto& role : owner.get(base + "/team/roles").json()) {
    if (role.at("name") == name) return role.at("id").get<std::int64_t>();
  }
  throw std::runtime_error("no role " + name);
}

// Plays both sides of an invitation: the owner sends it and the person accepts it. The id returned
// is the membership's, not the invitation's, because the route that removes a member takes the
// former.
std::int64_t join(organiser_api& owner, const std::string& base, organiser_api& person, const std::string& role) {
  auto sent =
      owner.post(base + "/team/invite-user", {{"userId", person.user_id()}, {"roleId", role_named(owner, base, role)}});
  if (sent.status != 201) throw std::runtime_error("invite: " + sent.body);
  auto accepted =
      person.post("/api/team/invitations/" + std::to_string(sent.json().at("id").get<std::int64_t>()) + "/accept", {});
  if (accepted.status != 200) throw std::runtime_error("accept: " + accepted.body);
  return accepted.json().at("member").at("id").get<std::int64_t>();
}

// Sets up one public event with a person for each part, then calls each listed route as each of
// them and compares the status with what may predicts. All of them share the server and the event,
// so rows that create or delete must not disturb the calls that come after them.
TEST(AccessMatrix, EveryEventRouteAnswersEachRoleAsItsPartAllows) {
  server_process server;
  organiser_api owner(server, "+15550151000");
  organiser_api manager(server, "+15550151001");
  organiser_api door(server, "+15550151002");
  organiser_api stranger(server, "+15550151003");
  organiser_api removed(server, "+15550151004");
  // The guest and the invitee are not in the matrix themselves. The guest's RSVP supplies the
  // attendee for the check-in row, and the invitee is the person the invitation row names.
  organiser_api guest(server, "+15550151005");
  organiser_api invitee(server, "+15550151006");
  const auto id = owner.create_event("Matrix night");
  const std::string base = "/api/events/" + std::to_string(id);
  const std::string analytics = "/api/analytics/events/" + std::to_string(id);

  auto rsvp = guest.post(base + "/rsvp", nullptr);
  ASSERT_EQ(rsvp.status, 201) << rsvp.body;
  const auto attendee = rsvp.json().at("attendee").at("id").get<std::int64_t>();
  join(owner, base, manager, "Manager");
  join(owner, base, door, "Door staff");
  // Joined as a manager, the widest role after the owner, then removed before the first call. A
  // success on any row would show that access had outlived the membership.
  const auto gone = join(owner, base, removed, "Manager");
  ASSERT_EQ(owner.del(base + "/team/members/" + std::to_string(gone)).status, 200);

  // The tier, the code and the fence are shared by the rows that read, change or add to them. Rows
  // that delete make a record of their own, so these last through the whole loop.
  const auto tier = created_id(owner, base + "/pricing/tiers", {{"name", "General"}});
  const auto code = created_id(owner, base + "/promo-codes",
                               {{"code", "MATRIX"}, {"discountType", "percentage"}, {"discountValue", 20}});
  const std::string fence_path =
      "/api/geofences/" +
      std::to_string(created_id(
          owner, "/api/geofences",
          {{"eventId", id}, {"name", "Door"}, {"latitude", 40.7}, {"longitude", -74.0}, {"radiusMeters", 100}}));

  // Fields follow the order of route, and a row stops early where the defaults will do, as most
  // GET rows do. A DELETE row leaves its path empty and its body null, because fresh_path supplies
  // the path at the time of the call.
  const std::vector<route> routes = {
      {"PATCH", base, need::edit, 200,
       [](int) {
         return nlohmann::json{{"description", "Updated"}};
       }},
      {"GET", base + "/attendees", need::attendees, 200},
      {"GET", base + "/attendees?page=1&limit=30&search=a&status=signed_up", need::attendees, 200},
      // Checking a guest in twice answers the same record, so every allowed caller sees 200.
      {"POST", base + "/check-ins", need::check_in, 200,
       [attendee](int) {
         return nlohmann::json{{"attendeeId", attendee}};
       }},
      {"GET", analytics + "/timeseries?range=1M", need::analytics, 200},
      {"GET", analytics + "/marketing/stats", need::analytics, 200},
      {"GET", analytics + "/revenue/timeseries?range=1M", need::revenue, 200},
      {"GET", base + "/pricing/tiers", need::pricing, 200},
      {"GET", base + "/promo-codes", need::promo_codes, 200},
      {"GET", "/api/geofences?eventId=" + std::to_string(id), need::geofences, 200},
      {"POST", base + "/pricing/tiers", need::pricing, 201,
       [](int n) {
         // n differs from call to call, so the tier the manager creates and the one the owner
         // creates later do not share a name.
         return nlohmann::json{{"name", "Tier " + std::to_string(n)}, {"capacity", 50}};
       }},
      {"POST", base + "/pricing/tiers/" + std::to_string(tier) + "/pricing", need::pricing, 201,
       [](int n) {
         return nlohmann::json{{"name", "Rule " + std::to_string(n)}, {"priceCents", 1000 + n}};
       }},
      {"DELETE", "", need::pricing, 200, nullptr,
       [&] {
         // Made by the owner for each person in turn, also for those who will be refused. The
         // record therefore exists at each call, and a 404 for the stranger tells of missing
         // access and not of a missing tier.
         return base + "/pricing/tiers/" +
                std::to_string(created_id(owner, base + "/pricing/tiers", {{"name", "Spare"}}));
       }},
      {"DELETE", "", need::pricing, 200, nullptr,
       [&] {
         // The spare rule hangs on the shared tier, so only the rule is deleted and the tier stays
         // for the rows that need it.
         return base + "/pricing/tiers/" + std::to_string(tier) + "/pricing/" +
                std::to_string(created_id(owner, base + "/pricing/tiers/" + std::to_string(tier) + "/pricing",
                                          {{"name", "Spare"}, {"priceCents", 500}}));
       }},
      {"POST", base + "/promo-codes", need::promo_codes, 201,
       [](int n) {
         return nlohmann::json{
             {"code", "CODE" + std::to_string(n)}, {"discountType", "percentage"}, {"discountValue", 10}};
       }},
      {"PATCH", base + "/promo-codes/" + std::to_string(code), need::promo_codes, 200,
       [](int) {
         return nlohmann::json{{"isActive", true}};
       }},
      {"DELETE", "", need::promo_codes, 200, nullptr,
       [&] {
         // fresh_path is given no call number, so this row keeps its own count: SPARE1 to SPARE5,
         // one for each of the five people.
         static int spare = 0;
         return base + "/promo-codes/" +
                std::to_string(created_id(
                    owner, base + "/promo-codes",
                    {{"code", "SPARE" + std::to_string(++spare)}, {"discountType", "fixed"}, {"discountValue", 500}}));
       }},
      {"POST", "/api/geofences", need::geofences, 201,
       [id](int n) {
         return nlohmann::json{{"eventId", id},       {"name", "Zone " + std::to_string(n)},
                               {"latitude", 40.7},    {"longitude", -74.0},
                               {"radiusMeters", 200}, {"enabled", true}};
       }},
      {"PATCH", fence_path, need::geofences, 200,
       [](int n) {
         return nlohmann::json{{"name", "Renamed " + std::to_string(n)}};
       }},
      {"PATCH", fence_path + "/toggle", need::geofences, 200,
       [](int) {
         // Sends the same value each time, so the outcome does not depend on who called before.
         return nlohmann::json{{"enabled", true}};
       }},
      {"GET", fence_path + "/alerts?limit=50", need::geofences, 200},
      {"DELETE", "", need::geofences, 200, nullptr,
       [&] {
         return "/api/geofences/" +
                std::to_string(created_id(
                    owner, "/api/geofences",
                    {{"eventId", id}, {"name", "Spare"}, {"latitude", 1.0}, {"longitude", 1.0}, {"radiusMeters", 50}}));
       }},
      {"GET", base + "/text-blasts", need::blasts, 200},
      {"GET", base + "/text-blasts/recipient-count?audience=checked_in", need::blasts, 200},
      {"POST", base + "/text-blasts", need::blasts, 201,
       [](int n) {
         // The number makes each message different, so the manager's blast and the owner's are not
         // repeats of each other.
         return nlohmann::json{{"message", "See you tonight, {first_name} (" + std::to_string(n) + ")"}};
       }},
      {"POST", base + "/attendees/export", need::attendees, 200, [](int) { return nlohmann::json::object(); }},
      {"GET", base + "/team/members?limit=100", need::read_team, 200},
      {"GET", base + "/team/roles", need::read_team, 200},
      {"GET", base + "/team/invitations?limit=100", need::read_team, 200},
      {"GET", base + "/team/stats", need::read_team, 200},
      {"POST", base + "/team/roles", need::manage_team, 201,
       [](int n) {
         return nlohmann::json{{"name", "Role " + std::to_string(n)}};
       }},
      {"POST", base + "/team/invite-user", need::manage_team, 201,
       [&](int) {
         // Only the owner may invite, so the invitee is invited once in the whole loop and no
         // fresh person is needed per call. The role is looked up as the owner because this body
         // is also built for people who may not read the roles.
         return nlohmann::json{{"userId", invitee.user_id()}, {"roleId", role_named(owner, base, "Door staff")}};
       }},
  };
  // Pointers let the loop pick a person by part while using the very objects set up above, with
  // their sign-ins.
  const std::map<who, organiser_api*> people = {{who::owner, &owner},
                                                {who::manager, &manager},
                                                {who::door_staff, &door},
                                                {who::stranger, &stranger},
                                                {who::removed, &removed}};

  // Counts on across all people instead of starting again for each. Starting again would have the
  // manager and the owner send the same tier names and promo codes.
  int call = 0;
  // Members first, then the owner, so that the owner's creations do not stand in others' way.
  for (who w : {who::stranger, who::removed, who::door_staff, who::manager, who::owner}) {
    for (const auto& r : routes) {
      organiser_api& person = *people.at(w);
      // The DELETE rows hold an empty function here, and calling one throws, so it is tested
      // first.
      const auto body = r.body ? r.body(++call) : nlohmann::json(nullptr);
      const std::string method = r.method;
      const std::string path = r.fresh_path ? r.fresh_path() : r.path;
      // A method other than GET, PATCH or DELETE is sent as a POST, so a row with a new method
      // needs a branch of its own here.
      auto answer = method == "GET"      ? person.get(path)
                    : method == "PATCH"  ? person.patch(path, body)
                    : method == "DELETE" ? person.del(path)
                                         : person.post(path, body);
      const bool on_team = w == who::owner || w == who::manager || w == who::door_staff;
      // Someone on the team who lacks the permission gets 403, while someone outside it gets 404,
      // as if there were nothing there. On the promo codes, for example, the manager gets 200,
      // door staff 403 and the removed member 404.
      const int expected = may(w, r.needs) ? r.success : on_team ? 403 : 404;
      // EXPECT lets the loop go on, so one run lists each wrong combination; the message names the
      // person, the call and the body that came back.
      EXPECT_EQ(answer.status, expected) << name_of(w) << " " << r.method << " " << path << ": " << answer.body;
    }
  }
  // Everybody on the team reads the event itself; the public event is open to the rest too.
  for (auto& [w, person] : people) EXPECT_EQ(person->get(base).status, 200) << name_of(w);
}

// Unlike the public event above, a private one is closed to outsiders even for the plain read of
// the event. Refusals must also carry the message for an event that does not exist, since a
// different text would give away that there is one.
TEST(AccessMatrix, StrangersAndRemovedMembersLearnNothingOfAPrivateEvent) {
  server_process server;
  organiser_api owner(server, "+15550151010");
  organiser_api member(server, "+15550151011");
  organiser_api stranger(server, "+15550151012");
  const auto id = owner.create_event("Closed door", {{"isPublic", false}});
  const std::string base = "/api/events/" + std::to_string(id);
  const auto membership = join(owner, base, member, "Door staff");

  // Shows that the membership worked before it is removed. Without this, the 404 answers below
  // could come from an invitation that never took effect.
  EXPECT_EQ(member.get(base).status, 200);
  EXPECT_EQ(stranger.get(base).status, 404);
  ASSERT_EQ(owner.del(base + "/team/members/" + std::to_string(membership)).status, 200);
  for (auto* person : {&member, &stranger}) {
    // The attendees path is one that door staff may read, so its 404 shows a right the member has
    // lost, not one the role never had.
    for (const std::string& path : {base, base + "/attendees", base + "/team/members", base + "/team/stats"}) {
      auto answer = person->get(path);
      EXPECT_EQ(answer.status, 404) << path;
      // The same answer as for an event that does not exist.
      EXPECT_EQ(answer.json().at("message"), "Event " + std::to_string(id) + " not found") << path;
    }
  }
}

// The choice of venue follows the event's owner, not the person who edits. The manager may place
// the event in the owner's hall, but the manager's own bar is refused.
TEST(AccessMatrix, AManagerPlacesTheEventAtOneOfItsOwnersVenuesOnly) {
  server_process server;
  organiser_api owner(server, "+15550151020");
  organiser_api manager(server, "+15550151021");
  const auto id = owner.create_event("Moving night");
  const std::string base = "/api/events/" + std::to_string(id);
  join(owner, base, manager, "Manager");
  // Writes the venue straight into the server's database, so the test can give one to either
  // person without going through the API. The key serves as both name and media key. conn is
  // declared after db and is therefore released before it.
  auto venue_of = [&](std::int64_t owner_id, const std::string& key) {
    auto db = store::open_database(server.database_url(), 1);
    if (!db) throw std::runtime_error(describe(db.error()));
    auto conn = (*db)->acquire();
    if (!conn) throw std::runtime_error(describe(conn.error()));
    auto made =
        (*conn)->query("INSERT INTO venues (owner_id, name, media_key, created_at) VALUES ($1, $2, $2, 0) RETURNING id",
                       {owner_id, key});
    if (!made) throw std::runtime_error(describe(made.error()));
    return made->first().integer(0);
  };
  const auto owners_hall = venue_of(owner.user_id(), "owners-hall");
  const auto managers_bar = venue_of(manager.user_id(), "managers-bar");

  auto moved = manager.patch(base, {{"venueId", owners_hall}});
  EXPECT_EQ(moved.status, 200) << moved.body;
  // Read back as the owner, which shows that the move was stored and not only acknowledged.
  EXPECT_EQ(owner.get(base).json().at("venueId"), owners_hall);
  // Expects 400 and not 403: the manager may edit the event, and it is the value sent that is
  // refused.
  EXPECT_EQ(manager.patch(base, {{"venueId", managers_bar}}).status, 400) << "not the event owner's venue";
}

}  // namespace
}  // namespace tavelo::testing
