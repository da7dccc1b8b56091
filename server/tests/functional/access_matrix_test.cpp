// Who may use which event-scoped route: every route against the owner, each default role, a
// stranger and a member removed a moment ago.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "organiser_api.hpp"

namespace tavelo::testing {
namespace {

enum class who { owner, manager, door_staff, stranger, removed };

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
  read_team,
  manage_team
};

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

struct route {
  const char* method;
  std::string path;
  need needs;
  int success;
  // A fresh body per call, so that repeated creations do not collide.
  std::function<nlohmann::json(int)> body = [](int) { return nlohmann::json(nullptr); };
};

std::int64_t role_named(organiser_api& owner, const std::string& base, const std::string& name) {
  for (const auto& role : owner.get(base + "/team/roles").json()) {
    if (role.at("name") == name) return role.at("id").get<std::int64_t>();
  }
  throw std::runtime_error("no role " + name);
}

std::int64_t join(organiser_api& owner, const std::string& base, organiser_api& person, const std::string& role) {
  auto sent =
      owner.post(base + "/team/invite-user", {{"userId", person.user_id()}, {"roleId", role_named(owner, base, role)}});
  if (sent.status != 201) throw std::runtime_error("invite: " + sent.body);
  auto accepted =
      person.post("/api/team/invitations/" + std::to_string(sent.json().at("id").get<std::int64_t>()) + "/accept", {});
  if (accepted.status != 200) throw std::runtime_error("accept: " + accepted.body);
  return accepted.json().at("member").at("id").get<std::int64_t>();
}

TEST(AccessMatrix, EveryEventRouteAnswersEachRoleAsItsPartAllows) {
  server_process server;
  organiser_api owner(server, "+15550151000");
  organiser_api manager(server, "+15550151001");
  organiser_api door(server, "+15550151002");
  organiser_api stranger(server, "+15550151003");
  organiser_api removed(server, "+15550151004");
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
  const auto gone = join(owner, base, removed, "Manager");
  ASSERT_EQ(owner.del(base + "/team/members/" + std::to_string(gone)).status, 200);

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
         return nlohmann::json{{"userId", invitee.user_id()}, {"roleId", role_named(owner, base, "Door staff")}};
       }},
  };
  const std::map<who, organiser_api*> people = {{who::owner, &owner},
                                                {who::manager, &manager},
                                                {who::door_staff, &door},
                                                {who::stranger, &stranger},
                                                {who::removed, &removed}};

  int call = 0;
  // Members first, then the owner, so that the owner's creations do not stand in others' way.
  for (who w : {who::stranger, who::removed, who::door_staff, who::manager, who::owner}) {
    for (const auto& r : routes) {
      organiser_api& person = *people.at(w);
      const auto body = r.body(++call);
      const std::string method = r.method;
      auto answer = method == "GET"     ? person.get(r.path)
                    : method == "PATCH" ? person.patch(r.path, body)
                                        : person.post(r.path, body);
      const bool on_team = w == who::owner || w == who::manager || w == who::door_staff;
      const int expected = may(w, r.needs) ? r.success : on_team ? 403 : 404;
      EXPECT_EQ(answer.status, expected) << name_of(w) << " " << r.method << " " << r.path << ": " << answer.body;
    }
  }
  // Everybody on the team reads the event itself; the public event is open to the rest too.
  for (auto& [w, person] : people) EXPECT_EQ(person->get(base).status, 200) << name_of(w);
}

TEST(AccessMatrix, StrangersAndRemovedMembersLearnNothingOfAPrivateEvent) {
  server_process server;
  organiser_api owner(server, "+15550151010");
  organiser_api member(server, "+15550151011");
  organiser_api stranger(server, "+15550151012");
  const auto id = owner.create_event("Closed door", {{"isPublic", false}});
  const std::string base = "/api/events/" + std::to_string(id);
  const auto membership = join(owner, base, member, "Door staff");

  EXPECT_EQ(member.get(base).status, 200);
  EXPECT_EQ(stranger.get(base).status, 404);
  ASSERT_EQ(owner.del(base + "/team/members/" + std::to_string(membership)).status, 200);
  for (auto* person : {&member, &stranger}) {
    for (const std::string& path : {base, base + "/attendees", base + "/team/members", base + "/team/stats"}) {
      auto answer = person->get(path);
      EXPECT_EQ(answer.status, 404) << path;
      // The same answer as for an event that does not exist.
      EXPECT_EQ(answer.json().at("message"), "Event " + std::to_string(id) + " not found") << path;
    }
  }
}

}  // namespace
}  // namespace tavelo::testing
