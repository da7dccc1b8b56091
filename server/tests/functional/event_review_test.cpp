// The review of events through the real server: every status change against the one table of moves
// and what each does to the review, and a rejected event kept out of every public place until an
// administrator approves it.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <stdexcept>

#include "concurrent_requests.hpp"
#include "database_probe.hpp"
#include "organiser_api.hpp"

namespace tavelo::testing {
namespace {

// The rest is appended as it stands, so it brings its own slash: path(7, "/rsvp") gives
// "/api/events/7/rsvp".
std::string path(std::int64_t id, const std::string& rest = {}) { return "/api/events/" + std::to_string(id) + rest; }

// The role is written straight into the users table, so the account must already exist. RETURNING
// id gives the probe an integer to read back from the update.
void make_admin(database_probe& db, std::int64_t user_id) {
  db.integer("UPDATE users SET role = 'admin' WHERE id = $1 RETURNING id", {user_id});
}

// Throws rather than asserts on failure, because gtest's ASSERT macros work only in functions that
// return void. The event is a draft only as long as the extra fields carry no other status.
std::int64_t create_draft(organiser_api& owner, const std::string& name,
                          nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json body = {{"name", name}, {"startDate", "2030-06-01T19:00:00.000Z"}, {"isPublic", true}};
  // Fields in extra replace those of the same name, so passing {"status", "active"} creates the
  // event out of draft.
  body.update(extra);
  auto created = owner.post("/api/events", body);
  if (created.status != 201) throw std::runtime_error("create event: " + created.body);
  return created.json().at("id").get<std::int64_t>();
}

// The console's review state of each event, by id.
std::map<std::int64_t, std::string> review_states(organiser_api& admin) {
  // The limit must cover all the events a test creates, since callers look ids up with at(), which
  // throws for one left off the page. The largest test here makes 75.
  auto listed = admin.get("/api/admin/events?limit=100");
  if (listed.status != 200) throw std::runtime_error("admin events: " + listed.body);
  std::map<std::int64_t, std::string> out;
  // The parsed body is kept in a variable so that it outlives the loop that walks a reference into
  // it.
  const auto body = listed.json();
  for (const auto& e : body.at("events")) out[e.at("id").get<std::int64_t>()] = e.at("reviewState");
  return out;
}

// Takes the array of events itself, not the page around it, so callers first pick out "events" or
// "results" where the answer wraps them.
bool lists(const nlohmann::json& events, std::int64_t id) {
  for (const auto& e : events) {
    if (e.at("id") == id) return true;
  }
  return false;
}

// What a change leaves, for an event whose administrators' decision before it was none yet,
// an approval and a rejection.
struct outcome {
  // Both arrays are indexed like decisions: 0 for none yet, 1 for approved, 2 for rejected. The
  // three must keep the same order.
  std::array<const char*, 3> review;
  std::array<bool, 3> public_view;
};
// The null pointer stands for a NULL review_state, so it has to be tested before a string is built
// from it.
constexpr std::array<const char*, 3> decisions = {nullptr, "approved", "rejected"};
// A draft is nobody's business but its owner's, whatever was decided.
constexpr outcome in_draft = {{"none", "approved", "rejected"}, {false, false, false}};
// Out of draft the event awaits review unless approved; only a rejection keeps it from the public.
constexpr outcome out_of_draft = {{"pending", "approved", "pending"}, {true, true, false}};
// Leaving draft puts it in the queue again, whatever was decided before.
constexpr outcome enters_queue = {{"pending", "pending", "pending"}, {true, true, false}};

// One row of the table: the status code expected for the change and what is expected afterwards.
// For a refused change the outcome is that of the status it stays in, so draft to finished,
// refused with 409, keeps in_draft.
struct move {
  const char* from;
  const char* to;
  int code;
  outcome after;
};

// Holds each of the 25 ordered pairs of the five statuses, staying put included. Four are refused:
// draft to finished or cancelled, and finished and cancelled to one another.
constexpr move status_moves[] = {
    {"draft", "draft", 200, in_draft},
    {"draft", "published", 200, enters_queue},
    {"draft", "active", 200, enters_queue},
    {"draft", "finished", 409, in_draft},
    {"draft", "cancelled", 409, in_draft},
    {"published", "draft", 200, in_draft},
    {"published", "published", 200, out_of_draft},
    {"published", "active", 200, out_of_draft},
    {"published", "finished", 200, out_of_draft},
    {"published", "cancelled", 200, out_of_draft},
    {"active", "draft", 200, in_draft},
    {"active", "published", 200, out_of_draft},
    {"active", "active", 200, out_of_draft},
    {"active", "finished", 200, out_of_draft},
    {"active", "cancelled", 200, out_of_draft},
    {"finished", "draft", 200, in_draft},
    {"finished", "published", 200, out_of_draft},
    {"finished", "active", 200, out_of_draft},
    {"finished", "finished", 200, out_of_draft},
    {"finished", "cancelled", 409, out_of_draft},
    {"cancelled", "draft", 200, in_draft},
    {"cancelled", "published", 200, out_of_draft},
    {"cancelled", "active", 200, out_of_draft},
    {"cancelled", "finished", 409, out_of_draft},
    {"cancelled", "cancelled", 200, out_of_draft},
};

// Works in three passes: set up an event for each row and decision, make all the changes, then
// compare. Since 25 rows times 3 decisions make 75 events, the two lists need reading only once,
// and one page of 100 holds them.
TEST(EventReview, EveryStatusChangeFollowsTheTableWithTheReviewBesideIt) {
  server_process server;
  database_probe db(server);
  organiser_api owner(server, "+15550231000");
  organiser_api other(server, "+15550231001");
  organiser_api admin(server, "+15550231002");
  make_admin(db, admin.user_id());

  struct kase {
    // Points into the constant table, which outlives the test, so the row is not copied.
    const move* m;
    std::size_t decision;
    std::int64_t id;
  };
  std::vector<kase> cases;
  for (const auto& m : status_moves) {
    for (std::size_t d = 0; d < decisions.size(); ++d) {
      // The starting state is written directly: the API reaches some of them only through several steps.
      const auto id = create_draft(owner, std::string(m.from) + " to " + m.to);
      // Writing past the API also keeps the setup from altering the review state under test. Both
      // branches of the choice are wrapped in store::value to give them one type, with NULL for no
      // decision.
      db.integer(
          "UPDATE events SET status = $2, review_state = $3 WHERE id = $1 RETURNING id",
          {id, std::string(m.from), decisions[d] ? store::value(std::string(decisions[d])) : store::value(nullptr)});
      cases.push_back({&m, d, id});
    }
  }
  // A wrong code is only an EXPECT failure, so the remaining changes are still made and the later
  // comparison covers each case.
  for (const auto& c : cases) {
    auto answer = owner.patch(path(c.id), {{"status", c.m->to}});
    EXPECT_EQ(answer.status, c.m->code) << c.m->from << " -> " << c.m->to << ": " << answer.body;
  }

  // Read after the last change, so this one listing shows the final state of all 75 events.
  const auto reviews = review_states(admin);
  const auto everyone = other.get("/api/events?limit=100").json().at("events");
  for (const auto& c : cases) {
    // For draft to published after a rejection the row is enters_queue at index 2: the review
    // reads "pending", yet the event is not visible.
    const bool visible = c.m->after.public_view[c.decision];
    SCOPED_TRACE(std::string(c.m->from) + " -> " + c.m->to + " after " +
                 (decisions[c.decision] ? decisions[c.decision] : "no decision"));
    // Drafts are looked up here too, so the console has to list them, with "none" when nothing was
    // decided.
    EXPECT_EQ(reviews.at(c.id), c.m->after.review[c.decision]);
    const auto mine = owner.get(path(c.id));
    ASSERT_EQ(mine.status, 200) << "the owner always sees it";
    // A refused change must leave the status alone: after the 409 for draft to finished the owner
    // still reads "draft".
    EXPECT_EQ(mine.json().at("status"), c.m->code == 200 ? c.m->to : c.m->from);
    // The default turns a missing field into a readable mismatch instead of an exception that
    // would end the test.
    EXPECT_EQ(mine.json().value("reviewState", "absent"), c.m->after.review[c.decision]);
    // Others get the 404 of an event that does not exist, so the answer does not reveal a hidden
    // one.
    EXPECT_EQ(other.get(path(c.id)).status, visible ? 200 : 404);
    EXPECT_EQ(lists(everyone, c.id), visible);
  }
}

// Describes each public place as a question that can be asked again, then asks them all before the
// rejection, after it, after each status change by the owner, and after the approval.
TEST(EventReview, ARejectedEventStaysOutOfEveryPublicPlaceWhateverItsOwnerSetsUntilApproved) {
  server_process server;
  database_probe db(server);
  organiser_api owner(server, "+15550231100");
  organiser_api other(server, "+15550231101");
  organiser_api admin(server, "+15550231102");
  make_admin(db, admin.user_id());
  const std::int64_t venue = db.integer(
      "INSERT INTO venues (owner_id, name, media_key, created_at) VALUES ($1, 'Quayside hall', 'review-venue', 0)"
      " RETURNING id",
      {owner.user_id()});
  // Starts as a draft at the venue and is published next, which puts it in the queue with no
  // decision made yet.
  const auto id = create_draft(owner, "Marmalade rave", {{"venueId", venue}});
  ASSERT_EQ(owner.patch(path(id), {{"status", "published"}}).status, 200);
  auto post = owner.post("/api/posts", {{"text", "Come along"}, {"eventId", id}});
  ASSERT_EQ(post.status, 201) << post.body;
  const auto post_id = post.json().at("id").get<std::int64_t>();

  struct place {
    std::string name;
    // Sends a fresh request on each call, so the same list of places serves at each stage.
    std::function<bool()> shows;
  };
  const std::vector<place> places = {
      {"the event read by another", [&] { return other.get(path(id)).status == 200; }},
      {"the public list", [&] { return lists(other.get("/api/events?limit=100").json().at("events"), id); }},
      {"the owner's public profile",
       [&] {
         return lists(other.get("/api/events?ownerId=" + std::to_string(owner.user_id())).json().at("events"), id);
       }},
      {"the venue's events",
       [&] { return lists(other.get("/api/venues/" + std::to_string(venue) + "/events").json(), id); }},
      {"the venue's event count",
       [&] { return other.get("/api/venues/" + std::to_string(venue)).json().at("eventCount") == 1; }},
      {"search", [&] { return lists(other.get("/api/search?q=marmalade").json().at("results"), id); }},
      {"the card on the owner's post",
       [&] {
         // The post itself may stay in the list; only its eventId decides whether the card shows.
         // If the post is not found, that counts as not shown.
         const auto posts = other.get("/api/users/" + std::to_string(owner.user_id()) + "/posts").json();
         for (const auto& item : posts.at("items")) {
           if (item.at("id") == post_id) return item.at("eventId") == id;
         }
         return false;
       }},
      {"a page view", [&] {
         // A new client without a token, as for a visitor who is not signed in. The same visitorId
         // is sent at each stage, so its view after the approval must answer 201 again.
         http_client anonymous;
         const auto view = "/api/public/events/" + std::to_string(id) + "/view";
         return anonymous.post_json(server.url(view), {{"visitorId", "v1"}}).status == 201;
       }}};
  // Returns the names of the places in list order, so a failed comparison prints which of them
  // differ.
  auto shown = [&] {
    std::vector<std::string> out;
    for (const auto& p : places) {
      if (p.shows()) out.push_back(p.name);
    }
    return out;
  };
  const std::vector<std::string> everywhere = [&] {
    std::vector<std::string> out;
    for (const auto& p : places) out.push_back(p.name);
    return out;
  }();
  // Must hold before going on: a place that never showed the event would pass the empty check
  // after the rejection without proving anything.
  ASSERT_EQ(shown(), everywhere) << "public while its first review is pending";

  ASSERT_EQ(admin.patch("/api/admin/events/" + std::to_string(id) + "/reject", nullptr).status, 200);
  EXPECT_EQ(shown(), std::vector<std::string>{});
  // The order follows moves the table allows, starting from published. Finished goes back through
  // published, because finished to cancelled would be refused with 409.
  for (const char* status : {"active", "finished", "published", "cancelled", "active"}) {
    SCOPED_TRACE(status);
    auto set = owner.patch(path(id), {{"status", status}});
    ASSERT_EQ(set.status, 200) << set.body;
    // The state reads "pending" again although the rejection still hides the event, so "pending"
    // alone does not tell whether the public sees it.
    EXPECT_EQ(set.json().value("reviewState", "absent"), "pending") << "put forward again";
    EXPECT_EQ(shown(), std::vector<std::string>{});
    // Joining and buying are refused with the same 404 as reading, so knowing the id does not
    // help.
    EXPECT_EQ(other.post(path(id, "/rsvp"), nullptr).status, 404);
    EXPECT_EQ(other.post(path(id, "/orders"), {{"quantity", 1}}).status, 404);
    EXPECT_EQ(review_states(admin).at(id), "pending") << "back in the queue";
  }
  EXPECT_TRUE(lists(owner.get("/api/events/my-events").json().at("events"), id)) << "its owner still has it";
  EXPECT_EQ(owner.get(path(id)).status, 200);

  // The owner's last change left the event active, so the approval alone has to bring it back
  // everywhere.
  ASSERT_EQ(admin.patch("/api/admin/events/" + std::to_string(id) + "/approve", nullptr).status, 200);
  EXPECT_EQ(review_states(admin).at(id), "approved");
  EXPECT_EQ(shown(), everywhere);
  // A 201 means a first registration, so the attempts refused earlier left none behind.
  EXPECT_EQ(other.post(path(id, "/rsvp"), nullptr).status, 201);
}

TEST(EventReview, AnEventCreatedOutOfDraftEntersTheQueue) {
  server_process server;
  database_probe db(server);
  organiser_api owner(server, "+15550231200");
  organiser_api other(server, "+15550231201");
  organiser_api admin(server, "+15550231202");
  make_admin(db, admin.user_id());

  for (const char* status : {"active", "published"}) {
    SCOPED_TRACE(status);
    // The status passed as an extra field overrides the default, so no draft stage comes before
    // the review.
    const auto id = create_draft(owner, std::string("Straight to ") + status, {{"status", status}});
    EXPECT_EQ(review_states(admin).at(id), "pending");
    EXPECT_EQ(other.get(path(id)).status, 200) << "public while its first review is pending";
    ASSERT_EQ(admin.patch("/api/admin/events/" + std::to_string(id) + "/reject", nullptr).status, 200);
    EXPECT_EQ(other.get(path(id)).status, 404);
  }
  // These two cannot be a first status: creation refuses them with 409, as the table refuses them
  // from draft.
  for (const char* status : {"finished", "cancelled"}) {
    auto refused = owner.post("/api/events",
                              {{"name", "Never held"}, {"startDate", "2030-06-01T19:00:00.000Z"}, {"status", status}});
    EXPECT_EQ(refused.status, 409) << status << ": " << refused.body;
  }
}

// An administrator's rejection and the owner's status change land in either order; the rejection
// holds in both.
TEST(EventReview, ARejectionRacingAStatusChangeStillHidesTheEvent) {
  server_process server;
  database_probe db(server);
  organiser_api owner(server, "+15550231300");
  organiser_api other(server, "+15550231301");
  organiser_api admin(server, "+15550231302");
  make_admin(db, admin.user_id());
  // Which request lands first is up to scheduling, so the race is repeated to give both orders a
  // chance.
  constexpr int rounds = 15;
  int shown_after_rejection = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto id = owner.create_event("Race " + std::to_string(round));
    // The tokens are copied out before the threads start, so the concurrent requests share only
    // strings that nobody changes.
    const std::string owner_token = owner.tokens().access_token;
    const std::string admin_token = admin.tokens().access_token;
    // Request 0 is the administrator's rejection and request 1 the owner's change; the answers are
    // read below by the same index.
    auto answers = all_at_once(2, [&](int i, http_client& client) {
      const std::string headers_token = i == 0 ? admin_token : owner_token;
      const std::vector<std::string> headers = {"Content-Type: application/json",
                                                "Authorization: Bearer " + headers_token};
      return i == 0 ? client.send("PATCH", server.url("/api/admin/events/" + std::to_string(id) + "/reject"), "null",
                                  headers)
                    : client.send("PATCH", server.url(path(id)), R"({"status":"active"})", headers);
    });
    // Both must succeed: neither side may be turned away because the other got there at the same
    // moment.
    ASSERT_EQ(answers[0].status, 200) << answers[0].body;
    ASSERT_EQ(answers[1].status, 200) << answers[1].body;
    // Anything but 404 counts as shown. Counting instead of failing at once lets the final message
    // say how many of the 15 rounds went wrong.
    if (other.get(path(id)).status != 404) ++shown_after_rejection;
  }
  EXPECT_EQ(shown_after_rejection, 0) << "of " << rounds << " rejected events";
}

}  // namespace
}  // namespace tavelo::testing
