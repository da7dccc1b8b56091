// Marketing statistics of many events in one request: the same figures as each event's own
// answer, only for events the caller may read, within a bounded number of ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "organiser_api.hpp"

namespace tavelo::testing {
namespace {

// Compares the batch answer for marketing statistics with the answer for a single event, for
// several callers and for malformed lists of ids. Views, RSVPs and check-ins are first made
// through the API, so the expected figures follow from the requests sent. The lists compared are
// ordered, which makes the order of the ids asked part of what is tested. Setup steps fail loudly,
// by assertion or exception, before figures are compared.
const std::string batch_path = "/api/analytics/marketing-stats?eventIds=";

// Joins ids with commas and no trailing one: {3, 1} gives "3,1", and an empty list gives an empty
// string.
std::string id_list(const std::vector<std::int64_t>& ids) {
  std::string out;
  for (auto id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
  return out;
}

std::string stats_path(std::int64_t id) { return "/api/analytics/events/" + std::to_string(id) + "/marketing/stats"; }

// Records one view without signing in; the visitor string is what tells visitors apart, so
// repeating it adds a view but no visitor.
void view(server_process& server, std::int64_t event, const std::string& visitor) {
  http_client anonymous;
  auto answer = anonymous.post_json(server.url("/api/public/events/" + std::to_string(event) + "/view"),
                                    {{"visitorId", visitor}});
  // ASSERT macros return from the enclosing function and so need one that returns void; rsvp() has
  // a result to return and throws instead.
  ASSERT_EQ(answer.status, 201) << answer.body;
}

std::int64_t rsvp(organiser_api& guest, std::int64_t event) {
  auto joined = guest.post("/api/events/" + std::to_string(event) + "/rsvp", nullptr);
  if (joined.status != 201) throw std::runtime_error("rsvp: " + joined.body);
  return joined.json().at("attendee").at("id").get<std::int64_t>();
}

// Adds the team member in the given default role.
void join_team(organiser_api& owner, std::int64_t event, organiser_api& who, const std::string& role) {
  const std::string team = "/api/events/" + std::to_string(event) + "/team";
  // Stays 0 if no role carries the name, and is then sent in the invitation as it is.
  std::int64_t role_id = 0;
  for (const auto& r : owner.get(team + "/roles").json()) {
    if (r.at("name") == role) role_id = r.at("id").get<std::int64_t>();
  }
  // Joining takes two callers: the owner invites, then the invited user accepts by the
  // invitation's id. The new member's rights count only after both.
  auto sent = owner.post(team + "/invite-user", {{"userId", who.user_id()}, {"roleId", role_id}});
  if (sent.status != 201) throw std::runtime_error("invite: " + sent.body);
  auto accepted = who.post(
      "/api/team/invitations/" + std::to_string(sent.json().at("id").get<std::int64_t>()) + "/accept", nullptr);
  if (accepted.status != 200) throw std::runtime_error("accept: " + accepted.body);
}

// Reads ids from a list of objects when a field is named, as for "stats", or from a list of plain
// numbers when it is null, as for "unavailable". The order is kept, so comparing the result checks
// the order too.
std::vector<std::int64_t> ids_of(const nlohmann::json& list, const char* field = nullptr) {
  std::vector<std::int64_t> out;
  for (const auto& item : list) out.push_back((field ? item.at(field) : item).get<std::int64_t>());
  return out;
}

TEST(MarketingStatsBatch, EveryEventEqualsItsOwnAnswer) {
  server_process server;
  organiser_api owner(server, "+15550123000");
  organiser_api guest1(server, "+15550123001");
  organiser_api guest2(server, "+15550123002");

  struct fixture {
    const char* name;
    std::vector<std::string> visitors;  // one view each
    int rsvps;
    int check_ins;
  };
  const std::vector<fixture> fixtures = {
      {"views, RSVPs and check-ins", {"v1", "v1", "v2", "v3"}, 2, 1},
      {"views only", {"v1", "v4"}, 0, 0},
      {"RSVPs without views", {}, 1, 1},
      {"nothing at all", {}, 0, 0},
  };
  organiser_api* guests[] = {&guest1, &guest2};
  std::vector<std::int64_t> events;
  for (const auto& f : fixtures) {
    const auto id = owner.create_event(f.name);
    events.push_back(id);
    for (const auto& v : f.visitors) view(server, id, v);
    // Guest i makes RSVP i, so a fixture can ask for at most two, the size of guests. The first
    // check_ins of them are also checked in: with 2 and 1, guest1 is checked in and guest2 is not.
    for (int i = 0; i < f.rsvps; ++i) {
      const auto attendee = rsvp(*guests[i], id);
      if (i < f.check_ins) {
        ASSERT_EQ(owner.post("/api/events/" + std::to_string(id) + "/check-ins", {{"attendeeId", attendee}}).status,
                  200);
      }
    }
  }

  // Asked in another order than created, with one id twice: answered once each, in the order asked.
  const std::vector<std::int64_t> asked = {events[2], events[0], events[3], events[1], events[0]};
  // Five ids are asked but four are expected back: the second events[0] is dropped and the first
  // keeps its place.
  auto batch = owner.get(batch_path + id_list(asked));
  ASSERT_EQ(batch.status, 200) << batch.body;
  const auto answer = batch.json();
  EXPECT_TRUE(answer.at("unavailable").empty()) << answer.dump();
  const auto& stats = answer.at("stats");
  ASSERT_EQ(ids_of(stats, "eventId"), (std::vector<std::int64_t>{events[2], events[0], events[3], events[1]}));
  for (const auto& one : stats) {
    const auto id = one.at("eventId").get<std::int64_t>();
    auto own = owner.get(stats_path(id));
    ASSERT_EQ(own.status, 200) << own.body;
    auto expected = own.json();
    // The event id is set on the single answer before whole objects are compared, so a field that
    // only one side has fails the test.
    expected["eventId"] = id;
    EXPECT_EQ(one, expected) << "event " << id;
  }
  // The figures themselves, so that both answers being wrong alike cannot pass.
  EXPECT_EQ(stats[1].at("eventLinkViews"), 4);
  // The positions follow the order asked: stats[1] is events[0], whose visitors v1, v1, v2, v3
  // make 4 views from 3 visitors.
  EXPECT_EQ(stats[1].at("uniqueVisitors"), 3);
  EXPECT_EQ(stats[1].at("totalRSVPs"), 2);
  EXPECT_EQ(stats[1].at("totalCheckIns"), 1);
  EXPECT_EQ(stats[0].at("totalRSVPs"), 1);
  EXPECT_EQ(stats[0].at("conversionRate"), 0) << "no visitors, no conversion";
  EXPECT_EQ(stats[2].at("eventLinkViews"), 0);
}

TEST(MarketingStatsBatch, OnlyEventsTheCallerMayReadAreAnswered) {
  server_process server;
  organiser_api owner(server, "+15550123100");
  organiser_api manager(server, "+15550123101");
  organiser_api door(server, "+15550123102");
  organiser_api stranger(server, "+15550123103");
  const auto shared = owner.create_event("Shared with the team");
  const auto private_one = owner.create_event("Owner only");
  const auto strangers_own = stranger.create_event("Stranger's own");
  view(server, shared, "v1");
  join_team(owner, shared, manager, "Manager");
  join_team(owner, shared, door, "Door staff");
  // Far above the few ids created here, so no event holds it.
  const std::int64_t missing = strangers_own + 1000;

  struct kase {
    const char* who;
    organiser_api* caller;
    std::vector<std::int64_t> answered;
    std::vector<std::int64_t> unavailable;
  };
  const std::vector<kase> cases = {
      {"owner", &owner, {shared, private_one}, {strangers_own, missing}},
      {"manager (may read analytics)", &manager, {shared}, {private_one, strangers_own, missing}},
      {"door staff (may not)", &door, {}, {shared, private_one, strangers_own, missing}},
      {"stranger", &stranger, {strangers_own}, {shared, private_one, missing}},
  };
  for (const auto& c : cases) {
    // The same four ids go out for each caller; the expected lists below keep this order, since
    // vectors are compared element by element.
    auto batch = c.caller->get(batch_path + id_list({shared, private_one, strangers_own, missing}));
    ASSERT_EQ(batch.status, 200) << c.who << ": " << batch.body;
    const auto answer = batch.json();
    EXPECT_EQ(ids_of(answer.at("stats"), "eventId"), c.answered) << c.who;
    EXPECT_EQ(ids_of(answer.at("unavailable")), c.unavailable) << c.who;
    // Whatever the batch answers, the event's own page answers alike for the same caller.
    for (const auto& one : answer.at("stats")) {
      auto own = c.caller->get(stats_path(one.at("eventId").get<std::int64_t>()));
      ASSERT_EQ(own.status, 200) << c.who;
      EXPECT_EQ(one.at("eventLinkViews"), own.json().at("eventLinkViews")) << c.who;
    }
  }
  // Nothing in the answer tells a hidden event from a missing one.
  auto hidden = stranger.get(batch_path + id_list({shared})).json();
  auto absent = stranger.get(batch_path + id_list({missing})).json();
  EXPECT_EQ(hidden.at("stats"), absent.at("stats"));
  // Only the sizes can be compared, because each list names the id that was asked.
  EXPECT_EQ(hidden.at("unavailable").size(), absent.at("unavailable").size());

  http_client anonymous;
  EXPECT_EQ(anonymous.get(server.url(batch_path + id_list({shared}))).status, 401);
}

TEST(MarketingStatsBatch, MalformedOrTooManyIdsAreRefused) {
  server_process server;
  organiser_api owner(server, "+15550123200");
  const auto event = owner.create_event("Only one");
  const std::string one = std::to_string(event);

  std::vector<std::int64_t> at_cap, over_cap;
  // Ids 1 to 100 mostly belong to no event, yet the request is expected to succeed: unknown ids
  // are not malformed ones.
  for (std::int64_t i = 1; i <= 100; ++i) at_cap.push_back(i);
  over_cap = at_cap;
  over_cap.push_back(101);
  // One valid id 101 times is refused although it would shrink to a single event, so the cap
  // counts ids as written, before duplicates are dropped.
  std::vector<std::int64_t> repeated(101, event);

  struct kase {
    std::string path;
    int status;
  };
  const std::vector<kase> cases = {
      {"/api/analytics/marketing-stats", 400},
      {batch_path, 400},
      {batch_path + "abc", 400},
      {batch_path + one + ",,", 400},
      {batch_path + "," + one, 400},
      {batch_path + one + ",", 400},
      {batch_path + "0", 400},
      {batch_path + "-" + one, 400},
      {batch_path + one + ".5", 400},
      {batch_path + "+" + one, 400},
      {batch_path + "%20" + one, 400},
      {batch_path + "99999999999999999999", 400},
      {batch_path + one + "%2C" + one, 200},
      {batch_path + id_list(at_cap), 200},
      {batch_path + id_list(over_cap), 400},
      {batch_path + id_list(repeated), 400},
  };
  // An encoded comma separates ids like a plain one, while empty items, signs, fractions and a
  // leading space are refused. The twenty nines do not fit in 64 bits and must give 400 too.
  for (const auto& c : cases) {
    auto answer = owner.get(c.path);
    EXPECT_EQ(answer.status, c.status) << c.path.substr(0, 120) << ": " << answer.body.substr(0, 200);
    if (answer.status == 400) {
      EXPECT_TRUE(answer.json().at("message").is_string()) << c.path.substr(0, 120);
    }
  }
  // The refusal has to name the limit itself, so that a caller knows how far to split the list.
  auto capped = owner.get(batch_path + id_list(over_cap));
  EXPECT_NE(capped.json().at("message").get<std::string>().find("100"), std::string::npos) << capped.body;
}

}  // namespace
}  // namespace tavelo::testing
