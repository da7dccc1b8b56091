// An event's team through the real server: default roles, invitations answered by the invitee,
// removal, roles and their rules, and the rules that must hold under concurrent requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "concurrent_requests.hpp"
#include "organiser_api.hpp"

namespace tavelo::testing {
namespace {

// `rest` has to bring its own leading slash and any query: event 7 with "/roles" gives
// "/api/events/7/team/roles".
std::string team_path(std::int64_t event_id, const std::string& rest) {
  return "/api/events/" + std::to_string(event_id) + "/team" + rest;
}

// For reads that have to succeed. It throws on any status but 200, which googletest reports as a
// failure of the running test, so no caller goes on to pick fields out of an error body. Checks
// that expect a refusal call `get` directly and look at the status.
nlohmann::json get_ok(organiser_api& who, const std::string& path) {
  auto answer = who.get(path);
  if (answer.status != 200) throw std::runtime_error("GET " + path + ": " + answer.body);
  return answer.json();
}

// Role ids belong to one event, so the name is looked up afresh for the event given; the same name
// in two events leads to two different roles. Each call costs a request.
std::int64_t role_id(organiser_api& owner, std::int64_t event_id, const std::string& name) {
  for (const auto& role : get_ok(owner, team_path(event_id, "/roles"))) {
    if (role.at("name") == name) return role.at("id").get<std::int64_t>();
  }
  throw std::runtime_error("no role named " + name);
}

// Leaves the invitation pending and answers its own id, which the accept, decline and withdraw
// paths need. It takes a role id rather than a name so that a test can look the role up once and
// reuse it.
std::int64_t invite(organiser_api& owner, std::int64_t event_id, organiser_api& who, std::int64_t role) {
  auto sent = owner.post(team_path(event_id, "/invite-user"), {{"userId", who.user_id()}, {"roleId", role}});
  if (sent.status != 201) throw std::runtime_error("invite: " + sent.body);
  return sent.json().at("id").get<std::int64_t>();
}

// Invites and accepts; answers the membership id.
std::int64_t join(organiser_api& owner, std::int64_t event_id, organiser_api& who, const std::string& role) {
  auto invitation = invite(owner, event_id, who, role_id(owner, event_id, role));
  // `who` has to send this, not the owner: an invitation answers 404 to anyone it is not addressed
  // to.
  auto accepted = who.post("/api/team/invitations/" + std::to_string(invitation) + "/accept", nullptr);
  if (accepted.status != 200) throw std::runtime_error("accept: " + accepted.body);
  return accepted.json().at("member").at("id").get<std::int64_t>();
}

std::vector<std::int64_t> event_ids(const nlohmann::json& list) {
  std::vector<std::int64_t> out;
  for (const auto& e : list.at("events")) out.push_back(e.at("id").get<std::int64_t>());
  return out;
}

TEST(Team, StartsWithTheDefaultRolesAndTheOwner) {
  server_process server;
  organiser_api owner(server, "+15550150000");
  const auto id = owner.create_event("Rooftop");

  auto members = get_ok(owner, team_path(id, "/members?limit=100")).at("members");
  // ASSERT ends the test on a wrong count, so the lines below can rely on there being a first
  // element.
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].at("userId"), owner.user_id());
  EXPECT_EQ(members[0].at("isOwner"), true);
  EXPECT_EQ(members[0].at("roleName"), "Owner");

  std::vector<std::string> names;
  for (const auto& role : get_ok(owner, team_path(id, "/roles"))) {
    names.push_back(role.at("name"));
    EXPECT_EQ(role.at("isDefault"), true);
    // A new event has one member, the owner, so Owner counts 1 while Manager and Door staff count
    // 0.
    EXPECT_EQ(role.at("memberCount"), role.at("name") == "Owner" ? 1 : 0);
  }
  // Comparing whole vectors pins the order of the listing as well as the names.
  EXPECT_EQ(names, (std::vector<std::string>{"Owner", "Manager", "Door staff"}));
  EXPECT_EQ(get_ok(owner, team_path(id, "/stats")),
            (nlohmann::json{{"totalMembers", 1}, {"totalRoles", 3}, {"pendingInvitations", 0}}));
}

// Follows one invitation from pending to accepted to removed, and at each stage checks both what
// the owner sees and what the invitee can open. The steps build on each other, so their order
// matters.
TEST(Team, AnInviteeAcceptsFindsTheEventAndLosesItAtOnceWhenRemoved) {
  server_process server;
  organiser_api owner(server, "+15550150010");
  organiser_api helper(server, "+15550150011");
  organiser_api stranger(server, "+15550150012");
  // A private event nobody else may see: only the team makes it readable.
  const auto id = owner.create_event("Secret rehearsal", {{"isPublic", false}});
  const std::string event_path = "/api/events/" + std::to_string(id);

  const auto invitation = invite(owner, id, helper, role_id(owner, id, "Manager"));
  auto pending = get_ok(owner, team_path(id, "/invitations?limit=100")).at("invitations");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].at("inviteeUserId"), helper.user_id());
  EXPECT_EQ(pending[0].at("roleName"), "Manager");
  EXPECT_EQ(pending[0].at("status"), "pending");
  EXPECT_EQ(get_ok(owner, team_path(id, "/stats")).at("pendingInvitations"), 1);
  EXPECT_EQ(helper.get(event_path).status, 404) << "an invitation alone gives no access";

  auto mine = get_ok(helper, "/api/team/invitations").at("invitations");
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].at("eventName"), "Secret rehearsal");
  const std::string answer_path = "/api/team/invitations/" + std::to_string(invitation);
  // Tried while the invitation is still pending, so the 404 comes from who is asking and not from
  // an invitation already answered, which gives 409 further down.
  EXPECT_EQ(stranger.post(answer_path + "/accept", nullptr).status, 404) << "addressed to somebody else";

  auto accepted = helper.post(answer_path + "/accept", nullptr);
  // An ASSERT because the membership id is read from this body and the removal below depends on
  // it.
  ASSERT_EQ(accepted.status, 200) << accepted.body;
  const auto member_id = accepted.json().at("member").at("id").get<std::int64_t>();
  // An answer is final: neither a second accept nor a late decline goes through, and the invitee
  // gets 409 rather than the stranger's 404.
  EXPECT_EQ(helper.post(answer_path + "/accept", nullptr).status, 409);
  EXPECT_EQ(helper.post(answer_path + "/decline", nullptr).status, 409);
  EXPECT_TRUE(get_ok(helper, "/api/team/invitations").at("invitations").empty());

  EXPECT_EQ(helper.get(event_path).status, 200);
  // Being readable by its path and appearing among the user's own events are two separate results
  // of joining, so both are checked here and again after the removal.
  auto listed = event_ids(get_ok(helper, "/api/events?myEvents=true&limit=100"));
  EXPECT_NE(std::ranges::find(listed, id), listed.end());
  EXPECT_EQ(get_ok(owner, team_path(id, "/stats")),
            (nlohmann::json{{"totalMembers", 2}, {"totalRoles", 3}, {"pendingInvitations", 0}}));

  // Removal goes by membership id, not by user id.
  ASSERT_EQ(owner.del(team_path(id, "/members/" + std::to_string(member_id))).status, 200);
  EXPECT_EQ(helper.get(event_path).status, 404);
  EXPECT_EQ(helper.get(event_path + "/attendees").status, 404);
  listed = event_ids(get_ok(helper, "/api/events?myEvents=true&limit=100"));
  EXPECT_EQ(std::ranges::find(listed, id), listed.end());
  // A removed membership is simply not found any more, whereas an invitation withdrawn twice
  // answers 409 because it stays on record.
  EXPECT_EQ(owner.del(team_path(id, "/members/" + std::to_string(member_id))).status, 404);
}

// Ends one invitation from each side, the invitee declining and the owner withdrawing, then checks
// that both stay listed with their final state but open nothing.
TEST(Team, DeclinedAndWithdrawnInvitationsGiveNoAccess) {
  server_process server;
  organiser_api owner(server, "+15550150020");
  organiser_api first(server, "+15550150021");
  organiser_api second(server, "+15550150022");
  const auto id = owner.create_event("Market", {{"isPublic", false}});
  const auto door = role_id(owner, id, "Door staff");

  const auto declined = invite(owner, id, first, door);
  ASSERT_EQ(first.post("/api/team/invitations/" + std::to_string(declined) + "/decline", nullptr).status, 200);
  const auto withdrawn = invite(owner, id, second, door);
  ASSERT_EQ(owner.del(team_path(id, "/invitations/" + std::to_string(withdrawn))).status, 200);
  // The withdrawn invitation still exists as "cancelled", so withdrawing it again and accepting it
  // late are both conflicts, not unknown ids.
  EXPECT_EQ(owner.del(team_path(id, "/invitations/" + std::to_string(withdrawn))).status, 409);
  EXPECT_EQ(second.post("/api/team/invitations/" + std::to_string(withdrawn) + "/accept", nullptr).status, 409);

  std::vector<std::string> states;
  const auto invitations = get_ok(owner, team_path(id, "/invitations?limit=100"));
  for (const auto& i : invitations.at("invitations")) {
    states.push_back(i.at("status"));
  }
  // Sorting makes the comparison independent of listing order: the declined invitation was made
  // first, yet "cancelled" comes first alphabetically.
  std::ranges::sort(states);
  EXPECT_EQ(states, (std::vector<std::string>{"cancelled", "declined"}));
  EXPECT_EQ(get_ok(owner, team_path(id, "/stats")).at("pendingInvitations"), 0);
  EXPECT_EQ(first.get("/api/events/" + std::to_string(id)).status, 404);
  EXPECT_EQ(second.get("/api/events/" + std::to_string(id)).status, 404);
  // A declined invitation does not stand in the way of a new one.
  EXPECT_NO_THROW(invite(owner, id, first, door));
}

// Sets up one team and sends it a table of requests that must all be refused. The owner holds
// Owner, the helper holds Door staff and Manager has only a pending invitation, so each default
// role has something that forbids its deletion. A row that got through would disturb the later
// ones and the totals checked at the end.
TEST(Team, ChangesAreRefusedWithAReasonWhereTheyWouldBreakARule) {
  server_process server;
  organiser_api owner(server, "+15550150030");
  organiser_api helper(server, "+15550150031");
  organiser_api other(server, "+15550150032");
  const auto id = owner.create_event("Gala");
  const auto other_event = other.create_event("Elsewhere");
  const auto owner_role = role_id(owner, id, "Owner");
  const auto manager = role_id(owner, id, "Manager");
  const auto door = role_id(owner, id, "Door staff");
  // A real role id from somebody else's event, so the 404 rows prove that a role has to belong to
  // this event and not merely exist.
  const auto foreign_role = role_id(other, other_event, "Manager");
  const auto member = join(owner, id, helper, "Door staff");
  // Relies on the owner being listed first, as the helper is already a member by now.
  const auto owner_member = get_ok(owner, team_path(id, "/members")).at("members").at(0).at("id").get<std::int64_t>();
  // Kept pending on purpose: the "invited already" and "a role with an invitation" rows need it,
  // and it is the one pending invitation in the final totals.
  invite(owner, id, other, manager);

  struct refusal {
    const char* what;
    const char* method;
    std::string path;
    nlohmann::json body;
    int status;
  };
  const std::string invite_path = team_path(id, "/invite-user");
  // The statuses follow a pattern: 400 for a body that is incomplete or malformed, 404 for a user
  // or role that cannot be found for this event, 409 for a well-formed request that clashes with
  // the team as it stands. The name "  door STAFF " clashes with "Door staff", so case and outer
  // spaces do not make a name new, and a name of three spaces counts as empty.
  const refusal cases[] = {
      {"no user id", "POST", invite_path, {{"roleId", door}}, 400},
      {"a text role id", "POST", invite_path, {{"userId", helper.user_id()}, {"roleId", "1"}}, 400},
      {"an unknown user", "POST", invite_path, {{"userId", 999999}, {"roleId", door}}, 404},
      {"another event's role", "POST", invite_path, {{"userId", helper.user_id()}, {"roleId", foreign_role}}, 404},
      {"the owner's role", "POST", invite_path, {{"userId", helper.user_id()}, {"roleId", owner_role}}, 409},
      {"a member already", "POST", invite_path, {{"userId", helper.user_id()}, {"roleId", manager}}, 409},
      {"invited already", "POST", invite_path, {{"userId", other.user_id()}, {"roleId", door}}, 409},
      {"the owner again", "POST", invite_path, {{"userId", owner.user_id()}, {"roleId", manager}}, 409},
      {"removing the owner", "DELETE", team_path(id, "/members/" + std::to_string(owner_member)), nullptr, 409},
      {"the owner's role changed",
       "PATCH",
       team_path(id, "/members/" + std::to_string(owner_member) + "/role"),
       {{"roleId", manager}},
       409},
      {"a member made owner",
       "PATCH",
       team_path(id, "/members/" + std::to_string(member) + "/role"),
       {{"roleId", owner_role}},
       409},
      {"no role id", "PATCH", team_path(id, "/members/" + std::to_string(member) + "/role"), nlohmann::json::object(),
       400},
      {"a role with members", "DELETE", team_path(id, "/roles/" + std::to_string(door)), nullptr, 409},
      {"the owner's role deleted", "DELETE", team_path(id, "/roles/" + std::to_string(owner_role)), nullptr, 409},
      {"a role with an invitation", "DELETE", team_path(id, "/roles/" + std::to_string(manager)), nullptr, 409},
      {"a role of another event", "DELETE", team_path(id, "/roles/" + std::to_string(foreign_role)), nullptr, 404},
      {"a role name taken", "POST", team_path(id, "/roles"), {{"name", "  door STAFF "}}, 409},
      {"an empty role name", "POST", team_path(id, "/roles"), {{"name", "   "}}, 400},
      {"an unknown capability", "POST", team_path(id, "/roles"), {{"name", "Bar"}, {"permissions", {"fly"}}}, 400},
  };
  for (const auto& c : cases) {
    // `method` is a plain character pointer, so one side is made a std::string to compare text
    // rather than addresses. Anything other than POST or PATCH is sent as a DELETE, without the
    // row's body.
    auto answer = c.method == std::string("POST")    ? owner.post(c.path, c.body)
                  : c.method == std::string("PATCH") ? owner.patch(c.path, c.body)
                                                     : owner.del(c.path);
    // EXPECT lets the remaining rows run after a failure, and `what` tells which row it was.
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
    // The message is looked up only in refusals; on an unexpected success a missing key would
    // throw and cut the table short.
    if (answer.status >= 400) {
      EXPECT_FALSE(answer.json().at("message").get<std::string>().empty()) << c.what;
    }
  }
  // Nothing above changed the team.
  EXPECT_EQ(get_ok(owner, team_path(id, "/stats")),
            (nlohmann::json{{"totalMembers", 2}, {"totalRoles", 3}, {"pendingInvitations", 1}}));
}

TEST(Team, ARoleCarriesItsPermissionsAndChangesTakeEffectAtOnce) {
  server_process server;
  organiser_api owner(server, "+15550150040");
  organiser_api helper(server, "+15550150041");
  const auto id = owner.create_event("Workshop");
  // Two pages behind different permissions: Analyst opens the first and not the second, Door staff
  // the reverse. Checking both before and after the move shows that the old right goes as the new
  // one arrives.
  const std::string analytics = "/api/analytics/events/" + std::to_string(id) + "/marketing/stats";
  const std::string attendees = "/api/events/" + std::to_string(id) + "/attendees";

  auto created = owner.post(team_path(id, "/roles"), {{"name", "Analyst"}, {"permissions", {"read_analytics"}}});
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(created.json().at("permissions"), nlohmann::json({"read_analytics"}));
  EXPECT_EQ(created.json().at("isDefault"), false);
  const auto analyst = created.json().at("id").get<std::int64_t>();

  const auto member = join(owner, id, helper, "Analyst");
  EXPECT_EQ(helper.get(analytics).status, 200);
  // 403 here, not the 404 a removed member gets for a private event: the helper is on the team but
  // the role does not cover this page.
  EXPECT_EQ(helper.get(attendees).status, 403);
  EXPECT_EQ(helper.get(team_path(id, "/members")).status, 403);

  // The membership stays the same and only its role changes. The helper is not invited again, so
  // the next requests have to be judged by the new role.
  auto moved = owner.patch(team_path(id, "/members/" + std::to_string(member) + "/role"),
                           {{"roleId", role_id(owner, id, "Door staff")}});
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(moved.json().at("roleName"), "Door staff");
  EXPECT_EQ(helper.get(analytics).status, 403);
  EXPECT_EQ(helper.get(attendees).status, 200);

  // The role is empty now, so it may go; the last roles with members stay.
  EXPECT_EQ(owner.del(team_path(id, "/roles/" + std::to_string(analyst))).status, 200);
  // Three default roles plus Analyst made four; the deletion brings it back to three.
  EXPECT_EQ(get_ok(owner, team_path(id, "/stats")).at("totalRoles"), 3);
}

// Sends the same request eight times together, first as invitations and then as accepts. A server
// that checks and then writes without guarding the gap could let two through, which the
// one-at-a-time tests above would not show.
TEST(Team, ConcurrentInvitationsAndAnswersKeepOneOfEach) {
  server_process server;
  organiser_api owner(server, "+15550150050");
  organiser_api helper(server, "+15550150051");
  const auto id = owner.create_event("Festival");
  const auto door = role_id(owner, id, "Door staff");

  constexpr int together = 8;
  // Requests are put together by hand, token and content type included, because they go out on the
  // client handed to the callback instead of through `owner`.
  auto invites = all_at_once(together, [&](int, http_client& client) {
    return client.send("POST", server.url(team_path(id, "/invite-user")),
                       nlohmann::json{{"userId", helper.user_id()}, {"roleId", door}}.dump(),
                       {"Content-Type: application/json", "Authorization: Bearer " + owner.tokens().access_token});
  });
  auto created = std::ranges::count_if(invites, [](const http_answer& a) { return a.status == 201; });
  auto refused = std::ranges::count_if(invites, [](const http_answer& a) { return a.status == 409; });
  // One 201 and seven 409s account for all eight. Counting the refusals too catches a request that
  // fails in some other way, such as a server error, which the first count alone would miss.
  EXPECT_EQ(created, 1);
  EXPECT_EQ(refused, together - 1);
  auto invitations = get_ok(owner, team_path(id, "/invitations")).at("invitations");
  // The stored state has to agree with the answers: a second invitation saved behind a 409 would
  // show up here.
  ASSERT_EQ(invitations.size(), 1u);

  const std::string accept =
      server.url("/api/team/invitations/" + std::to_string(invitations[0].at("id").get<std::int64_t>()) + "/accept");
  auto answers = all_at_once(together, [&](int, http_client& client) {
    return client.send("POST", accept, "{}",
                       {"Content-Type: application/json", "Authorization: Bearer " + helper.tokens().access_token});
  });
  // Only the number of successes is fixed; the status of the other seven is left open. The totals
  // below then confirm a single new membership, the owner plus the helper making two.
  EXPECT_EQ(std::ranges::count_if(answers, [](const http_answer& a) { return a.status == 200; }), 1);
  EXPECT_EQ(get_ok(owner, team_path(id, "/stats")),
            (nlohmann::json{{"totalMembers", 2}, {"totalRoles", 3}, {"pendingInvitations", 0}}));
}

}  // namespace
}  // namespace tavelo::testing
