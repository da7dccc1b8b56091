// The administration console through the real server: who may use it, blocking, the
// last-administrator rule, soft deletion with restore and purge, event review and the audit log.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include "concurrent_requests.hpp"
#include "organiser_api.hpp"
#include "store/database.hpp"

namespace tavelo::testing {
namespace {

using namespace std::chrono_literals;

// Each test starts its own server_process, gives every person an organiser_api client made from a
// phone number, and then works the console over HTTP. make_admin and query_integer go round the
// API to the server's database, to set up what no request could and to check what a response can't
// show. The helpers that fetch or create something throw on an unexpected status, so a broken
// setup ends the test instead of passing for an answer. A role must be set in the database before
// the first console call, and the later steps of a test build on the state left by the earlier
// ones.
std::int64_t query_integer(const server_process& server, const std::string& sql,
                           std::initializer_list<store::value> params = {}) {
  // A new database handle is opened for each call, so the result is what the server has committed
  // and not something held by a shared connection.
  auto db = store::open_database(server.database_url(), 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  auto conn = (*db)->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  auto rows = (*conn)->query(sql, params);
  if (!rows) throw std::runtime_error(describe(rows.error()));
  // An empty result reads as 0, the same as a count of zero, so a check that must tell them apart
  // has to select COUNT(*), which yields a row even when nothing matches.
  return rows->empty() ? 0 : rows->first().integer(0);
}

// The first administrator is made the way an operator would: in the database.
void make_admin(const server_process& server, std::int64_t user_id) {
  // RETURNING gives query_integer a row to read. The change bypasses the console and so leaves no
  // audit entry, which the exact entry count in the audit test depends on.
  query_integer(server, "UPDATE users SET role = 'admin' WHERE id = $1 RETURNING id", {user_id});
}

// The id goes straight between the two parts, so base ends in a slash and rest brings its own:
// "/api/users/", 7 and "/posts?limit=50" give "/api/users/7/posts?limit=50".
std::string id_path(const std::string& base, std::int64_t id, const std::string& rest = {}) {
  return base + std::to_string(id) + rest;
}

// Throws instead of asserting because gtest's ASSERT macros need a function returning void, and
// the callers need the id.
std::int64_t write_post(organiser_api& author, const std::string& text) {
  auto created = author.post("/api/posts", {{"text", text}});
  if (created.status != 201) throw std::runtime_error("create post: " + created.body);
  return created.json().at("id").get<std::int64_t>();
}

// An empty array gives false, while an item without an "id" throws, so a changed response shape
// can't pass for an absent item.
bool lists_id(const nlohmann::json& items, std::int64_t id) {
  for (const auto& item : items) {
    if (item.at("id") == id) return true;
  }
  return false;
}

// Only the first 50 items are looked at, so a test relying on a false result must not write enough
// posts to push the wanted one off that page.
bool in_feed(organiser_api& reader, std::int64_t post_id) {
  auto answer = reader.get("/api/feed?tab=foryou&limit=50");
  if (answer.status != 200) throw std::runtime_error("feed: " + answer.body);
  return lists_id(answer.json().at("items"), post_id);
}

// The list itself must answer 200 even when the post is expected to be missing: a blocked author's
// profile has to leave the post out, not turn into an error, or this throws.
bool on_profile(organiser_api& reader, std::int64_t author_id, std::int64_t post_id) {
  auto answer = reader.get(id_path("/api/users/", author_id, "/posts?limit=50"));
  if (answer.status != 200) throw std::runtime_error("profile posts: " + answer.body);
  return lists_id(answer.json().at("items"), post_id);
}

// Returns the whole document, so that a test can compare single figures against an earlier
// snapshot or require that nothing at all differs.
nlohmann::json stats(organiser_api& admin) {
  auto answer = admin.get("/api/admin/stats");
  if (answer.status != 200) throw std::runtime_error("stats: " + answer.body);
  return answer.json();
}

// Holds at most 100 entries, so a test that compares the exact number must stay below that.
nlohmann::json audit(organiser_api& admin) {
  auto answer = admin.get("/api/admin/audit?limit=100");
  if (answer.status != 200) throw std::runtime_error("audit: " + answer.body);
  return answer.json().at("entries");
}

// One request as data, so the same list can be replayed by several callers. A null body stands for
// a request without one.
struct admin_call {
  std::string method;
  std::string path;
  nlohmann::json body;
};

// Any method other than GET and PATCH is sent as DELETE and its body is dropped, so a new method
// in a list of calls needs a branch here first.
http_answer call(organiser_api& who, const admin_call& c) {
  if (c.method == "GET") return who.get(c.path);
  if (c.method == "PATCH") return who.patch(c.path, c.body);
  return who.del(c.path);
}

// Replays one list of calls as three callers: a plain user and a former administrator, who are
// known but not allowed (403), and a client without a token, who isn't known at all (401).
TEST(AdminAccess, EveryConsolePathRefusesAnybodyButAnAdministrator) {
  server_process server;
  organiser_api admin(server, "+15550170000");
  organiser_api organiser(server, "+15550170001");
  organiser_api former(server, "+15550170002");
  make_admin(server, admin.user_id());
  make_admin(server, former.user_id());
  // The targets really exist, so a refusal can only come from the caller's role and not from a
  // missing user, event or post.
  const auto event = organiser.create_event("Guarded night");
  const auto post = write_post(organiser, "Guarded words");
  const auto user = organiser.user_id();

  // The test covers just what is listed, so a new console route needs its own entry here, with a
  // body that would be valid for an administrator.
  const std::vector<admin_call> calls = {
      {"GET", "/api/admin/stats", nullptr},
      {"GET", "/api/admin/activity?limit=20", nullptr},
      {"GET", "/api/admin/audit", nullptr},
      {"GET", "/api/admin/users?page=1&limit=20", nullptr},
      {"GET", "/api/admin/users?page=1&limit=20&search=guard", nullptr},
      {"GET", "/api/admin/events?page=1&limit=20", nullptr},
      {"GET", "/api/admin/posts?page=1&limit=20", nullptr},
      {"PATCH", id_path("/api/admin/users/", user, "/status"), {{"status", "blocked"}}},
      {"PATCH", id_path("/api/admin/users/", user, "/verified"), {{"verified", true}}},
      {"PATCH", id_path("/api/admin/users/", user, "/role"), {{"role", "admin"}}},
      {"DELETE", id_path("/api/admin/users/", user), nullptr},
      {"DELETE", id_path("/api/admin/events/", event), nullptr},
      {"PATCH", id_path("/api/admin/events/", event, "/restore"), nullptr},
      {"PATCH", id_path("/api/admin/events/", event, "/approve"), nullptr},
      {"PATCH", id_path("/api/admin/events/", event, "/reject"), nullptr},
      {"DELETE", id_path("/api/admin/posts/", post), nullptr},
      {"PATCH", id_path("/api/admin/posts/", post, "/restore"), nullptr},
  };
  // A former administrator is refused from the very next request after losing the role.
  ASSERT_EQ(former.get("/api/admin/stats").status, 200);
  // The demoted client is neither renewed nor signed in again, so its 403s below show that the
  // role is looked up per request and not taken from when the token was issued.
  ASSERT_EQ(admin.patch(id_path("/api/admin/users/", former.user_id(), "/role"), {{"role", "user"}}).status, 200);

  // This client sends no Authorization header. Its null bodies become empty strings, since dump()
  // would otherwise send the text "null".
  http_client anonymous;
  for (const auto& c : calls) {
    SCOPED_TRACE(c.method + " " + c.path);
    EXPECT_EQ(call(organiser, c).status, 403);
    EXPECT_EQ(call(former, c).status, 403);
    EXPECT_EQ(anonymous
                  .send(c.method, server.url(c.path), c.body.is_null() ? "" : c.body.dump(),
                        {"Content-Type: application/json"})
                  .status,
              401);
  }
  // Nothing the refused calls asked for happened.
  EXPECT_EQ(query_integer(server, "SELECT COUNT(*) FROM admin_audit WHERE target_id <> $1", {former.user_id()}), 0);
  // Still readable after the refused DELETE and reject calls, either of which would have turned
  // this into a 404.
  EXPECT_EQ(organiser.get(id_path("/api/events/", event)).status, 200);
  // The administrator still gets in, so the refusals above depended on the caller and not on a
  // console that refuses everyone.
  EXPECT_EQ(admin.get("/api/admin/users?page=1&limit=20").status, 200);
}

// The role is checked again inside each change's transaction: an administrator demoted while
// deleting has no deletion land after the demotion, through the console or the posts' own path.
TEST(AdminAccess, NoChangeOfAnAdministratorLandsAfterTheirDemotionEvenWhenTheyRace) {
  server_process server;
  organiser_api keeper(server, "+15550170300");
  organiser_api racer(server, "+15550170301");
  organiser_api author(server, "+15550170302");
  make_admin(server, keeper.user_id());
  // Twelve rounds of six deletions make 72 attempts against twelve demotions, because a single
  // round could easily miss the overlap.
  constexpr int rounds = 12;
  constexpr int writers = 6;
  // The tokens are copied out as strings, so the concurrent tasks share no organiser_api object
  // and use only the client each is handed.
  const std::string keeper_token = keeper.tokens().access_token;
  const std::string racer_token = racer.tokens().access_token;
  const std::string demote_path = id_path("/api/admin/users/", racer.user_id(), "/role");
  // Adds soft-deleted rows to rows that no longer exist. With 12 posts written, 11 rows left and 2
  // of those marked deleted, the result is 2 + 12 - 11 = 3.
  const std::string deleted_sql =
      "SELECT (SELECT COUNT(*) FROM posts WHERE author_id = $1 AND deleted_at IS NOT NULL)"
      " + $2 - (SELECT COUNT(*) FROM posts WHERE author_id = $1)";
  std::int64_t late = 0;
  int landed = 0;
  for (int round = 0; round < rounds; ++round) {
    // The previous round ended with the racer demoted, so the role has to be given back before the
    // next one.
    make_admin(server, racer.user_id());
    std::vector<std::int64_t> posts;
    for (int i = 0; i < writers; ++i) posts.push_back(write_post(author, "Round " + std::to_string(round)));
    // Counted after this round's posts are written. Rows removed in earlier rounds are missing
    // from both counts, and rows soft-deleted earlier appear in both samples of gone(), so neither
    // affects the difference.
    const std::int64_t written =
        query_integer(server, "SELECT COUNT(*) FROM posts WHERE author_id = $1", {author.user_id()});
    // Posts gone, softly through the console or for good through the posts' path.
    auto gone = [&] { return query_integer(server, deleted_sql, {author.user_id(), written}); };
    // Stays -1 unless the demotion succeeds, and the assertion on answers[0] ends the test before
    // that value could enter the sum.
    std::int64_t at_demotion = -1;
    // Task 0 demotes the racer while tasks 1 to 6 each delete one post as the racer.
    auto answers = all_at_once(writers + 1, [&](int i, http_client& client) {
      if (i > 0) {
        // Staggered a little behind the demotion, so that some start before it commits and some after.
        std::this_thread::sleep_for(std::chrono::milliseconds((i + round) % 4));
        // Task 0 has no post, so task i takes the one at i - 1.
        const auto post = posts[static_cast<std::size_t>(i - 1)];
        // Odd tasks delete through the console and even ones through the posts' own path, three of
        // each per round, so both have to recheck the role.
        const std::string path = i % 2 ? id_path("/api/admin/posts/", post) : id_path("/api/posts/", post);
        return client.send("DELETE", server.url(path), {}, {"Authorization: Bearer " + racer_token});
      }
      auto demoted = client.send("PATCH", server.url(demote_path), R"({"role":"user"})",
                                 {"Content-Type: application/json", "Authorization: Bearer " + keeper_token});
      // Sampled as soon as the 200 arrives, because a deletion that lands before this count is
      // treated as earlier than the demotion.
      if (demoted.status == 200) at_demotion = gone();
      return demoted;
    });
    ASSERT_EQ(answers[0].status, 200) << answers[0].body;
    for (int i = 1; i <= writers; ++i) {
      const auto& a = answers[static_cast<std::size_t>(i)];
      // A deletion either lands or is refused for the role. Any other status, such as a 500 from a
      // conflict between transactions, fails the test.
      if (a.status == 200) {
        ++landed;
      } else {
        ASSERT_EQ(a.status, 403) << a.body;
      }
    }
    // By now every task has answered, so the difference is the number of deletions that landed
    // after the sample. If 4 were gone at the demotion and 4 are gone now, the round adds 0.
    late += gone() - at_demotion;
  }
  // The landed count goes into the message because it shows how far the two sides overlapped: 0 or
  // 72 would mean that one side went first in every round.
  EXPECT_EQ(late, 0) << "deletions that landed after the demotion had committed (" << landed << " landed)";
}

// Takes one account from active to blocked and back, checking at each stage what its own tokens,
// another reader and the console see.
TEST(AdminUsers, BlockingEndsSessionsRefusesSignInAndHidesPostsUntilUnblocked) {
  server_process server;
  organiser_api admin(server, "+15550171000");
  organiser_api blocked(server, "+15550171001");
  organiser_api reader(server, "+15550171002");
  make_admin(server, admin.user_id());
  const auto post = write_post(blocked, "Soon hidden");
  // Without seeing the post first, its absence after the block would prove nothing.
  ASSERT_TRUE(in_feed(reader, post));
  const auto before = stats(admin);

  ASSERT_EQ(admin.patch(id_path("/api/admin/users/", blocked.user_id(), "/status"), {{"status", "blocked"}}).status,
            200);
  // The access token stops at once, the refresh token and a new sign-in are refused, all saying why.
  auto me = blocked.get("/api/auth/me");
  // The access token gets 401 while the refresh below gets 403, and both messages must contain
  // "blocked", so a client can tell the person why.
  EXPECT_EQ(me.status, 401);
  EXPECT_NE(me.message().find("blocked"), std::string::npos) << me.body;
  http_client client;
  auto refreshed =
      client.post_json(server.url("/api/auth/refresh"), {{"refreshToken", blocked.tokens().refresh_token}});
  EXPECT_EQ(refreshed.status, 403);
  EXPECT_NE(refreshed.message().find("blocked"), std::string::npos) << refreshed.body;
  // sign_in reports a refusal by throwing, so the exception is the expected outcome here.
  EXPECT_THROW(sign_in(server, client, "+15550171001"), std::runtime_error);
  // Blocking has to revoke the stored sessions as well, not just turn requests away while the
  // status lasts.
  EXPECT_EQ(query_integer(server, "SELECT COUNT(*) FROM sessions WHERE user_id = $1 AND revoked_at IS NULL",
                          {blocked.user_id()}),
            0);
  EXPECT_FALSE(in_feed(reader, post));
  EXPECT_FALSE(on_profile(reader, blocked.user_id(), post));
  // The comments path must hide the post too, answering as it would for a post that doesn't exist.
  EXPECT_EQ(reader.get(id_path("/api/posts/", post, "/comments")).status, 404);
  auto during = stats(admin);
  // The account moves from one figure to the other, so active falls by one exactly as blocked
  // rises by one.
  EXPECT_EQ(during["users"]["blocked"], before["users"]["blocked"].get<int>() + 1);
  EXPECT_EQ(during["users"]["active"], before["users"]["active"].get<int>() - 1);
  // The number is searched without its plus sign, since a plus in a query string is read as a
  // space.
  auto listed = admin.get("/api/admin/users?search=" + std::string("15550171001")).json();
  ASSERT_EQ(listed["total"], 1);
  EXPECT_EQ(listed["users"][0]["status"], "blocked");

  ASSERT_EQ(admin.patch(id_path("/api/admin/users/", blocked.user_id(), "/status"), {{"status", "active"}}).status,
            200);
  server.advance_clock(31s);  // past the wait between two codes for one number
  EXPECT_NO_THROW(sign_in(server, client, "+15550171001"));
  EXPECT_TRUE(in_feed(reader, post));
  // All the user figures must be back to the first snapshot, which shows that the block left
  // nothing behind in them.
  EXPECT_EQ(stats(admin)["users"], before["users"]);
}

// First checks that nobody can act on their own account, then lets two administrators try to
// remove each other at the same moment.
TEST(AdminUsers, NobodyBlocksOrDemotesThemselvesAndTheLastAdministratorStays) {
  server_process server;
  organiser_api first(server, "+15550172000");
  organiser_api second(server, "+15550172001");
  make_admin(server, first.user_id());
  make_admin(server, second.user_id());

  // A second administrator exists at this point, so the 400s come from the rule about oneself and
  // not from the one about the last administrator.
  const std::vector<admin_call> own = {
      {"PATCH", id_path("/api/admin/users/", first.user_id(), "/status"), {{"status", "blocked"}}},
      {"PATCH", id_path("/api/admin/users/", first.user_id(), "/role"), {{"role", "user"}}},
      {"DELETE", id_path("/api/admin/users/", first.user_id()), nullptr},
  };
  for (const auto& c : own) {
    SCOPED_TRACE(c.method + " " + c.path);
    EXPECT_EQ(call(first, c).status, 400);
  }
  EXPECT_EQ(first.get("/api/admin/stats").status, 200);

  // Two administrators removing each other at once: the rule holds under the race, one stays.
  for (int round = 0; round < 3; ++round) {
    // Round 0 races two demotions, rounds 1 and 2 race two blocks, since either change can use up
    // the last active administrator.
    const std::string action = round == 0 ? "role" : "status";
    const nlohmann::json body = round == 0 ? nlohmann::json{{"role", "user"}} : nlohmann::json{{"status", "blocked"}};
    const organiser_api* pair[] = {&first, &second};
    auto answers = all_at_once(2, [&](int i, http_client& client) {
      const auto* actor = pair[i];
      // 1 - i picks the other person: task 0 acts as first on second, task 1 as second on first.
      const auto* target = pair[1 - i];
      return client.send("PATCH", server.url(id_path("/api/admin/users/", target->user_id(), "/" + action)),
                         body.dump(),
                         {"Content-Type: application/json", "Authorization: Bearer " + actor->tokens().access_token});
    });
    int succeeded = 0;
    // Each comparison adds 1 or 0, so the sum is the number of successful requests.
    for (const auto& a : answers) succeeded += a.status == 200;
    // Two successes would leave no administrator and none would mean that both were refused. The
    // loser's status isn't fixed, because it depends on the point at which it lost.
    EXPECT_EQ(succeeded, 1) << answers[0].body << answers[1].body;
    EXPECT_EQ(query_integer(server, "SELECT COUNT(*) FROM users WHERE role = 'admin' AND status = 'active'"), 1);
    // Put both back for the next round (directly: the survivor's own tokens may be the revoked ones).
    query_integer(server, "UPDATE users SET role = 'admin', status = 'active' RETURNING id");
    // Blocking revoked the target's sessions, so without this the next round would begin with a
    // dead token and no real race.
    query_integer(server, "UPDATE sessions SET revoked_at = NULL RETURNING id");
  }
}

// Follows an event and a post through deletion, restore, a second deletion and the purge, beside a
// second event that has an order and must outlive the purge.
TEST(AdminContent, DeletionIsSoftRestorableAndPurgedAfterTheWindowButOrdersStay) {
  // The argument governs how often the server prunes, and the wait near the end of the test relies
  // on a run coming round within its 20 seconds.
  server_process server({.extra_args = {"--prune-every", "1"}});
  organiser_api admin(server, "+15550173000");
  organiser_api organiser(server, "+15550173001");
  organiser_api reader(server, "+15550173002");
  make_admin(server, admin.user_id());
  const auto event = organiser.create_event("Soon gone");
  const auto sold = organiser.create_event("Sold and gone");
  query_integer(server,
                "INSERT INTO orders (event_id, buyer_id, quantity, gross_cents, fee_cents, net_cents, created_at)"
                " VALUES ($1, $2, 1, 1000, 100, 900, 0) RETURNING id",
                {sold, reader.user_id()});
  const auto post = write_post(organiser, "Soon deleted");
  const auto before = stats(admin);
  // Matches type and id together, because the query could also bring up other results, such as the
  // event "Sold and gone".
  auto searched = [&] {
    const auto found = reader.get("/api/search?q=soon+gone").json();
    for (const auto& r : found.at("results")) {
      if (r.at("type") == "event" && r.at("id") == event) return true;
    }
    return false;
  };
  EXPECT_TRUE(searched());

  ASSERT_EQ(admin.del(id_path("/api/admin/events/", event)).status, 200);
  ASSERT_EQ(admin.del(id_path("/api/admin/posts/", post)).status, 200);
  // A post that is already deleted counts as missing, so a repeated deletion answers 404.
  EXPECT_EQ(admin.del(id_path("/api/admin/posts/", post)).status, 404);
  // Gone from every reader at once: the owner's own reads, lists, the feed, the console's lists.
  EXPECT_EQ(organiser.get(id_path("/api/events/", event)).status, 404);
  EXPECT_EQ(organiser.get(id_path("/api/events/", event, "/attendees")).status, 404);
  EXPECT_FALSE(lists_id(organiser.get("/api/events/my-events").json().at("events"), event));
  EXPECT_FALSE(in_feed(reader, post));
  EXPECT_FALSE(on_profile(reader, organiser.user_id(), post));
  EXPECT_FALSE(lists_id(admin.get("/api/admin/events").json().at("events"), event));
  EXPECT_FALSE(lists_id(admin.get("/api/admin/posts").json().at("posts"), post));
  EXPECT_FALSE(searched()) << "search finds no deleted event";
  auto during = stats(admin);
  // Soft-deleted rows are still stored, so the totals must leave them out by their mark and drop
  // by one.
  EXPECT_EQ(during["events"]["total"], before["events"]["total"].get<int>() - 1);
  EXPECT_EQ(during["posts"]["total"], before["posts"]["total"].get<int>() - 1);

  ASSERT_EQ(admin.patch(id_path("/api/admin/events/", event, "/restore"), nullptr).status, 200);
  ASSERT_EQ(admin.patch(id_path("/api/admin/posts/", post, "/restore"), nullptr).status, 200);
  // Restoring a post that isn't deleted is a conflict, told apart from a missing post by 409.
  EXPECT_EQ(admin.patch(id_path("/api/admin/posts/", post, "/restore"), nullptr).status, 409);
  EXPECT_EQ(organiser.get(id_path("/api/events/", event)).status, 200);
  EXPECT_TRUE(in_feed(reader, post));
  EXPECT_TRUE(searched());
  // The whole document is compared, so a deletion followed by a restore must leave no figure
  // changed.
  EXPECT_EQ(stats(admin), before);

  // Past the restore window the purge removes them for good, except the event with an order.
  for (auto id : {event, sold}) ASSERT_EQ(admin.del(id_path("/api/admin/events/", id)).status, 200);
  ASSERT_EQ(admin.del(id_path("/api/admin/posts/", post)).status, 200);
  // Jumps 744 hours ahead on the server's clock, so the restore window closes without any real
  // waiting.
  server.advance_clock(31 * 24h);
  // Renewed after the jump, so that the next answer is about the restore window and not about
  // tokens that have aged 31 days.
  admin.renew();
  EXPECT_EQ(admin.patch(id_path("/api/admin/events/", event, "/restore"), nullptr).status, 410);
  // The deadline uses real time, because the purge runs in the server process and advance_clock
  // doesn't move this clock.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (query_integer(server, "SELECT COUNT(*) FROM events WHERE id = $1", {event}) > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(200ms);
  }
  // Asked again because the loop also ends when the deadline passes with the row still there.
  EXPECT_EQ(query_integer(server, "SELECT COUNT(*) FROM events WHERE id = $1", {event}), 0);
  EXPECT_EQ(query_integer(server, "SELECT COUNT(*) FROM posts WHERE id = $1", {post}), 0);
  // The event was soft-deleted like the other one, but its row has to remain for the order that
  // refers to it.
  EXPECT_EQ(query_integer(server, "SELECT COUNT(*) FROM events WHERE id = $1", {sold}), 1);
  EXPECT_EQ(query_integer(server, "SELECT COUNT(*) FROM orders WHERE event_id = $1", {sold}), 1);
}

// Follows one event through pending, rejected, pending again and approved, watching the review
// state and the publication status together.
TEST(AdminContent, ReviewRejectsToDraftAndRepublishingQueuesAgain) {
  server_process server;
  organiser_api admin(server, "+15550174000");
  organiser_api organiser(server, "+15550174001");
  organiser_api reader(server, "+15550174002");
  make_admin(server, admin.user_id());
  const auto event = organiser.create_event("Under review");
  // Joins both values into one string, such as "pending/published", so a single comparison catches
  // a change in either. An event absent from the list gives "missing" instead of an exception.
  auto review_of = [&] {
    const auto listed = admin.get("/api/admin/events").json();
    for (const auto& e : listed.at("events")) {
      if (e.at("id") == event) return e.at("reviewState").get<std::string>() + "/" + e.at("status").get<std::string>();
    }
    return std::string("missing");
  };
  // A new event is public while it waits, so review doesn't hold back publication.
  EXPECT_EQ(review_of(), "pending/published");
  ASSERT_EQ(admin.patch(id_path("/api/admin/events/", event, "/reject"), nullptr).status, 200);
  EXPECT_EQ(review_of(), "rejected/draft");
  // Rejection turns the event back into a draft, so other people get 404.
  EXPECT_EQ(reader.get(id_path("/api/events/", event)).status, 404);
  // The organiser can publish again without help from an administrator, but the event returns to
  // pending and doesn't keep its earlier verdict.
  ASSERT_EQ(organiser.patch(id_path("/api/events/", event), {{"status", "published"}}).status, 200);
  EXPECT_EQ(review_of(), "pending/published");
  ASSERT_EQ(admin.patch(id_path("/api/admin/events/", event, "/approve"), nullptr).status, 200);
  EXPECT_EQ(review_of(), "approved/published");
  EXPECT_EQ(admin.patch(id_path("/api/admin/events/", 999999, "/approve"), nullptr).status, 404);
}

// Performs seven changes as one administrator, then checks the audit log entry by entry and the
// activity list built from the same actions.
TEST(AdminAudit, EveryActionIsLoggedWithBeforeAndAfterAndFeedsTheActivity) {
  server_process server;
  organiser_api admin(server, "+15550175000");
  organiser_api organiser(server, "+15550175001");
  make_admin(server, admin.user_id());
  const auto event = organiser.create_event("Audited night");
  const auto post = write_post(organiser, "Audited words");
  const auto user = organiser.user_id();
  // The order matters twice: the event must be approved before it is deleted and the post deleted
  // before it is restored, and the expected entries below mirror this list in reverse.
  const std::vector<admin_call> actions = {
      {"PATCH", id_path("/api/admin/users/", user, "/verified"), {{"verified", true}}},
      {"PATCH", id_path("/api/admin/users/", user, "/status"), {{"status", "blocked"}}},
      {"PATCH", id_path("/api/admin/users/", user, "/status"), {{"status", "active"}}},
      {"PATCH", id_path("/api/admin/events/", event, "/approve"), nullptr},
      {"DELETE", id_path("/api/admin/events/", event), nullptr},
      {"DELETE", id_path("/api/admin/posts/", post), nullptr},
      {"PATCH", id_path("/api/admin/posts/", post, "/restore"), nullptr},
  };
  for (const auto& c : actions) ASSERT_EQ(call(admin, c).status, 200) << c.path;
  // Repeating a change that changes nothing logs nothing.
  ASSERT_EQ(call(admin, actions[0]).status, 200);

  const auto entries = audit(admin);
  // Must be an ASSERT, since the loop below indexes the entries by position.
  ASSERT_EQ(entries.size(), actions.size());
  // Only one field of each before and after document is compared. The text "any" skips the check,
  // for deletion times that can't be known beforehand.
  struct expected_entry {
    std::string action;
    std::string field;
    nlohmann::json before;
    nlohmann::json after;
  };
  // Newest first.
  const std::vector<expected_entry> expected = {
      {"post_restored", "deletedAt", "any", nullptr},    {"post_deleted", "deletedAt", nullptr, "any"},
      {"event_deleted", "deletedAt", nullptr, "any"},    {"event_approved", "review", "pending", "approved"},
      {"user_unblocked", "status", "blocked", "active"}, {"user_blocked", "status", "active", "blocked"},
      {"user_verified", "isVerified", false, true},
  };
  // Entry i belongs to actions[6 - i]: entry 0 is the restore, sent last, and entry 6 is the
  // verification, sent first.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& e = entries[i];
    const auto& want = expected[i];
    SCOPED_TRACE(want.action);
    EXPECT_EQ(e["action"], want.action);
    EXPECT_EQ(e["actor"]["id"], admin.user_id());
    // A null isn't equal to "any", so an expected null is really checked: a deletion must show
    // deletedAt as null before it.
    if (want.before != "any") {
      EXPECT_EQ(e["before"][want.field], want.before);
    }
    if (want.after != "any") {
      EXPECT_EQ(e["after"][want.field], want.after);
    }
    EXPECT_FALSE(e["createdAt"].get<std::string>().empty());
  }
  // Entry 2 is the event's deletion, which also records how many paid orders the event had, none
  // in this case.
  EXPECT_EQ(entries[2]["after"]["paidOrders"], 0);

  auto activity = admin.get("/api/admin/activity?limit=30").json();
  // The seven actions and the two people joining; the deleted event is not news any more.
  ASSERT_EQ(activity.size(), actions.size() + 2);
  // Collected as a set because only the presence of each type matters here. The exact number, 7 +
  // 2 = 9, has just been checked.
  std::set<std::string> types;
  for (const auto& a : activity) types.insert(a.at("type").get<std::string>());
  for (const char* t : {"user_joined", "post_restored", "user_blocked"}) EXPECT_TRUE(types.contains(t)) << t;
  // Nine items are available, so getting three shows that the limit is applied.
  EXPECT_EQ(admin.get("/api/admin/activity?limit=3").json().size(), 3u);
}

}  // namespace
}  // namespace tavelo::testing
