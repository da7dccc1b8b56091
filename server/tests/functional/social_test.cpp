// Posts, likes, comments, follows, the two feeds and a user's posts, through the real server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "concurrent_requests.hpp"
#include "organiser_api.hpp"
#include "store/database.hpp"

namespace tavelo::testing {
namespace {

using namespace std::chrono_literals;

// rest is appended as it stands, so it needs its own leading slash: post_path(7, "/like") gives
// "/api/posts/7/like", and without rest the path is the post itself.
std::string post_path(std::int64_t id, const std::string& rest = {}) {
  return "/api/posts/" + std::to_string(id) + rest;
}
std::string user_path(std::int64_t id, const std::string& rest) { return "/api/users/" + std::to_string(id) + rest; }

// Creates a post and returns its id. Keys in extra are merged over the body, so they add fields
// such as isPublic and would replace text if given. It throws on failure because GoogleTest's
// ASSERT macros work only in functions that return void.
std::int64_t write_post(organiser_api& author, const std::string& text,
                        nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json body = {{"text", text}};
  body.update(extra);
  auto created = author.post("/api/posts", body);
  if (created.status != 201) throw std::runtime_error("create post: " + created.body);
  return created.json().at("id").get<std::int64_t>();
}

// Keeps the order of the answer, so comparing the result with a vector checks the sorting as well
// as the contents. An item without an id throws.
std::vector<std::int64_t> ids_of(const nlohmann::json& items) {
  std::vector<std::int64_t> out;
  for (const auto& item : items) out.push_back(item.at("id").get<std::int64_t>());
  return out;
}

// Fetches one page and returns the whole answer, including page, limit and hasNext. Anything but
// 200 throws, so tests that expect a refusal call reader.get directly.
nlohmann::json feed(organiser_api& reader, const std::string& tab, int page = 1, int limit = 20) {
  auto answer =
      reader.get("/api/feed?tab=" + tab + "&page=" + std::to_string(page) + "&limit=" + std::to_string(limit));
  if (answer.status != 200) throw std::runtime_error("feed: " + answer.body);
  return answer.json();
}

// Looks at the first page only, with feed's default of 20 items, so it shows a complete feed only
// while there are at most 20 posts to show.
std::vector<std::int64_t> feed_ids(organiser_api& reader, const std::string& tab) {
  return ids_of(feed(reader, tab).at("items"));
}

// Returns a JSON null when no item has the id. Callers use is_null to tell whether a post is
// listed, and should do so before reading fields from the result.
nlohmann::json item_with_id(const nlohmann::json& items, std::int64_t id) {
  for (const auto& item : items) {
    if (item.at("id") == id) return item;
  }
  return nullptr;
}

// Reads the server's database directly, as an operator would, to see what really was stored.
std::int64_t count_rows(const server_process& server, const std::string& sql,
                        std::initializer_list<store::value> params = {}) {
  auto db = store::open_database(server.database_url(), 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  auto conn = (*db)->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  auto rows = (*conn)->query(sql, params);
  if (!rows) throw std::runtime_error(describe(rows.error()));
  // Takes the first column of the first row, so the query must yield one. COUNT(*) does so even
  // when nothing matches; a plain SELECT of a column needs its row to exist.
  return rows->first().integer(0);
}

// Changes the role directly in the users table. The user must already exist, since an UPDATE that
// matches no row still succeeds and would leave the role unchanged without an error.
void make_admin(const server_process& server, std::int64_t user_id) {
  auto db = store::open_database(server.database_url(), 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  auto conn = (*db)->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  if (auto done = (*conn)->query("UPDATE users SET role = 'admin' WHERE id = $1", {user_id}); !done) {
    throw std::runtime_error(describe(done.error()));
  }
}

// Adds a venue by SQL and returns the id through RETURNING. The media key is built from the name,
// so "Followed Hall" is stored with "test-venue-Followed Hall".
std::int64_t insert_venue(const server_process& server, std::int64_t owner_id, const std::string& name) {
  auto db = store::open_database(server.database_url(), 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  auto conn = (*db)->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  auto row =
      (*conn)->query("INSERT INTO venues (owner_id, name, media_key, created_at) VALUES ($1, $2, $3, 0) RETURNING id",
                     {owner_id, name, "test-venue-" + name});
  if (!row) throw std::runtime_error(describe(row.error()));
  return row->first().integer(0);
}

// Sends a table of bad bodies first and checks that none left a row, then creates valid posts and
// compares the answer field by field. The count of zero works only because nothing has been posted
// before it.
TEST(SocialPosts, CreateChecksItsFieldsAndAnswersTheFeedItem) {
  server_process server;
  organiser_api author(server, "+15550120000");
  organiser_api organiser(server, "+15550120001");
  // Three relations to an event are needed: one the author owns, one they answered with an RSVP,
  // and one they have nothing to do with. Posts may be attached to the first two only.
  const std::int64_t own_event = author.create_event("Own night");
  const std::int64_t attended = organiser.create_event("Attended night");
  const std::int64_t foreign = organiser.create_event("Someone else's night");
  // Integer division keeps the first digit of the status, so any 2xx answer passes.
  ASSERT_EQ(author.post("/api/events/" + std::to_string(attended) + "/rsvp", nlohmann::json::object()).status / 100, 2);

  struct kase {
    nlohmann::json body;
    long status;
    std::string message_part;
  };
  // Lengths sit just past the limit, 2001 against 2000. The string with an embedded NUL is given
  // its length, 8, because the constructor would otherwise stop after "nul". Somebody else's event
  // gets the same 404 and message as an id that does not exist.
  const kase refused[] = {
      {nlohmann::json::object(), 400, "'text' is required"},
      {{{"text", " \n\t "}}, 400, "'text' must not be empty"},
      {{{"text", 42}}, 400, "'text' must be a string"},
      {{{"text", std::string(2001, 'x')}}, 400, "at most 2000 characters"},
      {{{"text", std::string("nul\0here", 8)}}, 400, "'text'"},
      {{{"text", "hi"}, {"eventId", "7"}}, 400, "'eventId'"},
      {{{"text", "hi"}, {"eventId", 0}}, 400, "'eventId'"},
      {{{"text", "hi"}, {"isPublic", "yes"}}, 400, "'isPublic'"},
      {{{"text", "hi"}, {"eventId", foreign}}, 404, "No such event"},
      {{{"text", "hi"}, {"eventId", 999999}}, 404, "No such event"},
  };
  for (const auto& c : refused) {
    auto answer = author.post("/api/posts", c.body);
    EXPECT_EQ(answer.status, c.status) << c.body.dump() << " -> " << answer.body;
    EXPECT_NE(answer.message().find(c.message_part), std::string::npos) << answer.body;
  }
  EXPECT_EQ(count_rows(server, "SELECT COUNT(*) FROM posts"), 0) << "no refused post was stored";

  // 2000 characters counted as characters, not bytes.
  std::string longest;
  // In UTF-8 this letter takes two bytes, so the text is 4000 bytes long and a limit counted in
  // bytes would refuse it.
  for (int i = 0; i < 2000; ++i) longest += "é";
  EXPECT_EQ(author.post("/api/posts", {{"text", longest}}).status, 201);

  // Surrounding spaces and the newline are there to be trimmed; the text comes back as "Doors at
  // nine".
  auto created = author.post("/api/posts", {{"text", "  Doors at nine \n"}, {"eventId", own_event}});
  ASSERT_EQ(created.status, 201) << created.body;
  auto item = created.json();
  EXPECT_EQ(item["text"], "Doors at nine");
  EXPECT_EQ(item["isPublic"], true) << "public unless asked otherwise";
  EXPECT_EQ(item["media"], nlohmann::json::array());
  EXPECT_EQ(item["likeCount"], 0);
  EXPECT_EQ(item["commentCount"], 0);
  EXPECT_EQ(item["isLiked"], false);
  EXPECT_EQ(item["canDelete"], true);
  EXPECT_EQ(item["authorId"], author.user_id());
  EXPECT_EQ(item["eventId"], own_event);
  EXPECT_EQ(item["eventName"], "Own night");
  // The test gives create_event only a name, so this start is not set here and has to be kept in
  // step with what that call produces.
  EXPECT_EQ(item["eventStartDate"], "2030-06-01T19:00:00.000Z");
  EXPECT_TRUE(item["eventImageUrl"].is_string());
  // Owning the event does not count as being registered for it. The post at the attended event
  // below gives the opposite value, because the author sent an RSVP there.
  EXPECT_EQ(item["isUserRegistered"], false);
  for (const char* field : {"authorFirstName", "authorLastName", "authorUserName", "authorAvatarUrl"}) {
    EXPECT_TRUE(item.contains(field)) << field;
  }
  // The exact time depends on the server's clock, so only the format is checked: the test expects
  // parse_iso_ms to accept it without throwing.
  EXPECT_NO_THROW(parse_iso_ms(item["createdAt"].get<std::string>()));

  auto at_attended = author.post("/api/posts", {{"text", "See you there"}, {"eventId", attended}, {"isPublic", false}});
  ASSERT_EQ(at_attended.status, 201) << at_attended.body;
  EXPECT_EQ(at_attended.json()["isUserRegistered"], true);
  EXPECT_EQ(at_attended.json()["isPublic"], false);
}

// Checks visibility first, with a single private post, then runs a table of people who try to
// delete. Each row gets its own post with one like and one comment, so the result can be read from
// exact row counts.
TEST(SocialPosts, PrivatePostsShowOnlyToFollowersAndDeletingTakesEverythingWithIt) {
  server_process server;
  organiser_api author(server, "+15550120100");
  organiser_api follower(server, "+15550120101");
  organiser_api stranger(server, "+15550120102");
  organiser_api organiser(server, "+15550120103");
  organiser_api admin(server, "+15550120104");
  // The admin has signed in already and is not signed in again, so the new role must take effect
  // for a session that began before the change.
  make_admin(server, admin.user_id());
  const std::int64_t event = organiser.create_event("Garden party");
  // The RSVP lets the author attach this event to posts, which the rows with at_event set rely on.
  ASSERT_EQ(author.post("/api/events/" + std::to_string(event) + "/rsvp", nlohmann::json::object()).status / 100, 2);
  ASSERT_EQ(follower.post(user_path(author.user_id(), "/follow"), nlohmann::json::object()).status, 200);

  const std::int64_t hidden = write_post(author, "Only for my people", {{"isPublic", false}});
  // Every post path answers 404 to someone who may not see the post, as for one that does not exist.
  for (std::int64_t id : {hidden, std::int64_t{999999}}) {
    EXPECT_EQ(stranger.get(post_path(id, "/comments")).status, 404);
    EXPECT_EQ(stranger.post(post_path(id, "/comments"), {{"text", "hello"}}).status, 404);
    EXPECT_EQ(stranger.post(post_path(id, "/like"), nlohmann::json::object()).status, 404);
    EXPECT_EQ(stranger.del(post_path(id, "/like")).status, 404);
    EXPECT_EQ(stranger.del(post_path(id)).status, 404);
  }
  // The list of posts is not refused to a stranger; the private post is just left out of it.
  EXPECT_TRUE(ids_of(stranger.get(user_path(author.user_id(), "/posts")).json()["items"]).empty());
  EXPECT_EQ(follower.get(post_path(hidden, "/comments")).status, 200);
  // The private post is the only one written so far, so the follower's list must hold exactly that
  // id.
  EXPECT_EQ(ids_of(follower.get(user_path(author.user_id(), "/posts")).json()["items"]),
            std::vector<std::int64_t>{hidden});
  EXPECT_EQ(admin.get(post_path(hidden, "/comments")).status, 200) << "administrators see every post";

  // Who may delete: the author, the organiser of the attached event, an administrator; a reader
  // who sees the post gets 403 and the post stays.
  struct kase {
    const char* who;
    organiser_api* deleter;
    bool at_event;
    long status;
  };
  // Each deleter must be able to see the post, or the answer would be 404 and not 403. The
  // stranger and the organiser do not follow the author, so their rows use a public post at the
  // event; the follower, the author and the administrator can see a private one.
  const kase cases[] = {
      {"follower", &follower, false, 403},   {"stranger on public post", &stranger, true, 403},
      {"author", &author, false, 200},       {"event organiser", &organiser, true, 200},
      {"administrator", &admin, false, 200},
  };
  for (const auto& c : cases) {
    nlohmann::json extra = c.at_event ? nlohmann::json{{"eventId", event}} : nlohmann::json{{"isPublic", false}};
    const std::int64_t id = write_post(author, std::string("to delete by ") + c.who, extra);
    // Gives the post one row in each related table, so the counts below must go from 1 to 0 on a
    // deletion and stay at 1 on a refusal.
    ASSERT_EQ(follower.post(post_path(id, "/like"), nlohmann::json::object()).status, 200);
    ASSERT_EQ(follower.post(post_path(id, "/comments"), {{"text", "nice"}}).status, 201);
    // Read as the person about to delete, because canDelete depends on the reader. It has to agree
    // with the status that the real attempt gets.
    auto item = item_with_id(c.deleter->get(user_path(author.user_id(), "/posts")).json()["items"], id);
    ASSERT_FALSE(item.is_null()) << c.who;
    EXPECT_EQ(item["canDelete"], c.status == 200) << c.who;

    auto answer = c.deleter->del(post_path(id));
    EXPECT_EQ(answer.status, c.status) << c.who << ": " << answer.body;
    const bool gone = c.status == 200;
    if (gone) {
      EXPECT_EQ(answer.json(), (nlohmann::json{{"deleted", true}}));
    }
    for (const char* table :
         {"posts WHERE id = $1", "post_likes WHERE post_id = $1", "post_comments WHERE post_id = $1"}) {
      // The table text carries its own condition, so the query becomes, for example, "SELECT
      // COUNT(*) FROM post_likes WHERE post_id = $1" with the post's id as the parameter.
      EXPECT_EQ(count_rows(server, std::string("SELECT COUNT(*) FROM ") + table, {id}), gone ? 0 : 1)
          << c.who << " " << table;
    }
    if (gone) {
      EXPECT_EQ(follower.get(post_path(id, "/comments")).status, 404) << c.who;
      EXPECT_EQ(follower.post(post_path(id, "/like"), nlohmann::json::object()).status, 404) << c.who;
      // Once the post is gone even its author gets 404, the same answer as for an id that never
      // existed.
      EXPECT_EQ(author.del(post_path(id)).status, 404) << "deleting twice: " << c.who;
      EXPECT_TRUE(item_with_id(follower.get(user_path(author.user_id(), "/posts")).json()["items"], id).is_null());
    }
  }
}

// Repeats likes and unlikes one after the other, then sends them in parallel. The stored rows and
// the like_count column are compared separately, since a repeated like could raise the counter
// without adding a row.
TEST(SocialLikes, LikesAreOnePerPersonAndCountedExactlyUnderConcurrency) {
  server_process server;
  organiser_api author(server, "+15550120200");
  const std::int64_t id = write_post(author, "Like me");

  auto like = author.post(post_path(id, "/like"), nlohmann::json::object());
  ASSERT_EQ(like.status, 200) << like.body;
  EXPECT_EQ(like.json(), (nlohmann::json{{"liked", true}, {"likeCount", 1}}));
  EXPECT_EQ(author.post(post_path(id, "/like"), nlohmann::json::object()).json(),
            (nlohmann::json{{"liked", true}, {"likeCount", 1}}))
      << "liking again changes nothing";
  EXPECT_EQ(author.del(post_path(id, "/like")).json(), (nlohmann::json{{"liked", false}, {"likeCount", 0}}));
  EXPECT_EQ(author.del(post_path(id, "/like")).json(), (nlohmann::json{{"liked", false}, {"likeCount", 0}}))
      << "unliking what is not liked changes nothing";

  // Many readers at once, each liking twice, and the author toggling at the same time.
  constexpr int readers = 8;
  std::vector<std::unique_ptr<organiser_api>> fans;
  for (int i = 0; i < readers; ++i) {
    // Numbers run from +15550120310 to +15550120317. Adding 10 keeps the suffix at two digits, so
    // all the numbers have the same length.
    fans.push_back(std::make_unique<organiser_api>(server, "+155501203" + std::to_string(10 + i)));
  }
  auto answers = all_at_once(2 * readers, [&](int i, http_client& client) {
    // With 8 readers there are 16 calls, and the remainder gives each fan two of them: calls 0 and
    // 8 both belong to fan 0. Only the fan's token is used; the request goes through the client
    // handed to the callback.
    const auto& who = *fans[static_cast<std::size_t>(i % readers)];
    return client.send("POST", server.url(post_path(id, "/like")), "{}",
                       {"Content-Type: application/json", "Authorization: Bearer " + who.tokens().access_token});
  });
  for (const auto& a : answers) EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(count_rows(server, "SELECT COUNT(*) FROM post_likes WHERE post_id = $1", {id}), readers);
  EXPECT_EQ(count_rows(server, "SELECT like_count FROM posts WHERE id = $1", {id}), readers);

  auto unlikes = all_at_once(readers, [&](int i, http_client& client) {
    // Calls 0 and 1 go to fan 0, and calls 6 and 7 to fan 3. Fans 4 to 7 keep their likes, so 4
    // must remain although 8 unlikes were sent.
    const auto& who = *fans[static_cast<std::size_t>(i / 2)];  // half the fans, each twice
    return client.send("DELETE", server.url(post_path(id, "/like")), {},
                       {"Authorization: Bearer " + who.tokens().access_token});
  });
  for (const auto& a : unlikes) EXPECT_EQ(a.status, 200) << a.body;
  // The same post is read by fan 0, who took the like back, and by fan 7, who did not. isLiked
  // must differ between the two because it belongs to the reader.
  const auto seen_by_fan = item_with_id(fans[0]->get(user_path(author.user_id(), "/posts")).json()["items"], id);
  const auto seen_by_last =
      item_with_id(fans[readers - 1]->get(user_path(author.user_id(), "/posts")).json()["items"], id);
  EXPECT_EQ(seen_by_fan["likeCount"], readers / 2);
  EXPECT_EQ(seen_by_fan["isLiked"], false);
  EXPECT_EQ(seen_by_last["isLiked"], true);
  EXPECT_EQ(count_rows(server, "SELECT COUNT(*) FROM post_likes WHERE post_id = $1", {id}), readers / 2);
}

// Refused comments come first, then one comment alone and six in parallel. The list at the end
// must hold exactly seven, which also proves that no refused comment was stored.
TEST(SocialComments, CommentsAreTrimmedCountedAndListedOldestFirst) {
  server_process server;
  organiser_api author(server, "+15550120400");
  organiser_api reader(server, "+15550120401");
  const std::int64_t id = write_post(author, "Talk to me");

  struct kase {
    nlohmann::json body;
    std::string message_part;
  };
  // 501 characters is one past the limit. The last text contains U+202E, a control character that
  // reverses the direction in which the following text is displayed.
  const kase refused[] = {
      {nlohmann::json::object(), "'text' is required"},
      {{{"text", "   "}}, "'text' must not be empty"},
      {{{"text", std::string(501, 'c')}}, "at most 500 characters"},
      {{{"text", "bidi \u202e override"}}, "'text'"},
  };
  for (const auto& c : refused) {
    auto answer = reader.post(post_path(id, "/comments"), c.body);
    EXPECT_EQ(answer.status, 400) << c.body.dump();
    EXPECT_NE(answer.message().find(c.message_part), std::string::npos) << answer.body;
  }

  auto first = reader.post(post_path(id, "/comments"), {{"text", "  first!  "}});
  ASSERT_EQ(first.status, 201) << first.body;
  EXPECT_EQ(first.json()["text"], "first!");
  EXPECT_EQ(first.json()["user"]["id"], reader.user_id());
  for (const char* field : {"firstName", "lastName", "userName", "avatarUrl"}) {
    EXPECT_TRUE(first.json()["user"].contains(field)) << field;
  }

  constexpr int together = 6;
  auto answers = all_at_once(together, [&](int i, http_client& client) {
    // Odd calls come from the reader and even ones from the author, three each, so two different
    // users add to one counter at the same time.
    const auto& who = i % 2 ? reader : author;
    return client.post_json(server.url(post_path(id, "/comments")), {{"text", "reply " + std::to_string(i)}},
                            who.tokens().access_token);
  });
  for (const auto& a : answers) EXPECT_EQ(a.status, 201) << a.body;

  auto list = reader.get(post_path(id, "/comments")).json()["comments"];
  // The parallel replies can be stored in any order, so their texts are not compared by position.
  // Only "first!" has a known place, having been answered before the others were sent.
  ASSERT_EQ(list.size(), 1u + together);
  EXPECT_EQ(list[0]["text"], "first!");
  for (std::size_t i = 1; i < list.size(); ++i) {
    EXPECT_LE(parse_iso_ms(list[i - 1]["createdAt"].get<std::string>()),
              parse_iso_ms(list[i]["createdAt"].get<std::string>()));
    // Two comments can carry the same timestamp, and then the smaller id must come first so that
    // the order stays fixed.
    if (list[i - 1]["createdAt"] == list[i]["createdAt"]) {
      EXPECT_LT(list[i - 1]["id"], list[i]["id"]);
    }
  }
  auto item = item_with_id(author.get(user_path(author.user_id(), "/posts")).json()["items"], id);
  EXPECT_EQ(item["commentCount"], 1 + together);
}

// Runs through refusals, follows, repeats and unfollows in an order that matters: the expected
// totals and list orders build on the steps before them.
TEST(SocialFollows, FollowsAreIdempotentAndTheirTotalsExact) {
  server_process server;
  organiser_api star(server, "+15550120500");
  organiser_api fan(server, "+15550120501");
  organiser_api other(server, "+15550120502");
  const std::string follow = user_path(star.user_id(), "/follow");

  struct kase {
    std::string method, path;
    long status;
  };
  // Following oneself is a bad request, while unknown people and venues are not found. An id that
  // is not a number, "abc", is also a 404 and not a 400.
  const kase refused[] = {
      {"POST", user_path(fan.user_id(), "/follow"), 400}, {"POST", user_path(999999, "/follow"), 404},
      {"DELETE", user_path(999999, "/follow"), 404},      {"POST", "/api/venues/999999/follow", 404},
      {"GET", user_path(999999, "/followers"), 404},      {"GET", user_path(999999, "/following"), 404},
      {"GET", user_path(999999, "/posts"), 404},          {"POST", "/api/users/abc/follow", 404},
  };
  for (const auto& c : refused) {
    // A GET or POST row goes to the matching call and any other method is sent as a DELETE.
    auto answer = c.method == "GET" ? fan.get(c.path) : c.method == "POST" ? fan.post(c.path, {}) : fan.del(c.path);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path << " -> " << answer.body;
  }

  EXPECT_EQ(fan.post(follow, {}).json(), (nlohmann::json{{"following", true}, {"totalFollowers", 1}}));
  EXPECT_EQ(fan.post(follow, {}).json(), (nlohmann::json{{"following", true}, {"totalFollowers", 1}}));
  // Gives star a second follower and fan a second person to follow. Fan followed star before other
  // did, and followed star before following other, which fixes both orders checked next.
  ASSERT_EQ(other.post(follow, {}).status, 200);
  ASSERT_EQ(fan.post(user_path(other.user_id(), "/follow"), {}).status, 200);

  auto followers = star.get(user_path(star.user_id(), "/followers")).json();
  EXPECT_EQ(followers["totalFollowers"], 2);
  EXPECT_EQ(ids_of(followers["userFollowers"]), (std::vector<std::int64_t>{other.user_id(), fan.user_id()}))
      << "newest follow first";
  for (const char* field : {"firstName", "lastName", "userName", "avatarUrl", "isVerified"}) {
    EXPECT_TRUE(followers["userFollowers"][0].contains(field)) << field;
  }
  // Read by other and not by fan, so this also shows that a person's following list is open to
  // another user.
  auto following = other.get(user_path(fan.user_id(), "/following")).json();
  EXPECT_EQ(following["totalFollowing"], 2);
  EXPECT_EQ(ids_of(following["followingUsers"]), (std::vector<std::int64_t>{other.user_id(), star.user_id()}));
  EXPECT_EQ(following["followingVenues"], nlohmann::json::array());

  // Only fan's follow goes away; the one by other keeps the total at 1. The repeated unfollow must
  // not lower it further.
  EXPECT_EQ(fan.del(follow).json(), (nlohmann::json{{"following", false}, {"totalFollowers", 1}}));
  EXPECT_EQ(fan.del(follow).json(), (nlohmann::json{{"following", false}, {"totalFollowers", 1}}));
  EXPECT_EQ(fan.get(user_path(fan.user_id(), "/following")).json()["totalFollowing"], 1);

  // Venues count among what a person follows.
  const std::int64_t venue_id = insert_venue(server, star.user_id(), "Followed Hall");
  const std::string venue_follow = "/api/venues/" + std::to_string(venue_id) + "/follow";
  EXPECT_EQ(fan.post(venue_follow, {}).json(), (nlohmann::json{{"following", true}, {"totalFollowers", 1}}));
  EXPECT_EQ(fan.post(venue_follow, {}).json()["totalFollowers"], 1);
  auto with_venue = fan.get(user_path(fan.user_id(), "/following")).json();
  // One person, other, and one venue. The venue was followed twice but counts once.
  EXPECT_EQ(with_venue["totalFollowing"], 2);
  ASSERT_EQ(with_venue["followingVenues"].size(), 1u);
  EXPECT_EQ(with_venue["followingVenues"][0]["name"], "Followed Hall");
  // The inserted row has no logo of its own, only a media key, and the answer must still carry a
  // string here.
  EXPECT_TRUE(with_venue["followingVenues"][0]["logoUrl"].is_string());
  EXPECT_EQ(fan.del(venue_follow).json(), (nlohmann::json{{"following", false}, {"totalFollowers", 0}}));
}

// Has 8 people follow one another in parallel, with every follow sent twice. Each person must end
// with exactly 7 followers and 7 followed, so a lost or doubled update in either counter shows up.
TEST(SocialFollows, ConcurrentFollowsOfEachOtherCountExactly) {
  server_process server;
  constexpr int people = 8;
  std::vector<std::unique_ptr<organiser_api>> crowd;
  for (int i = 0; i < people; ++i) {
    crowd.push_back(std::make_unique<organiser_api>(server, "+155501206" + std::to_string(10 + i)));
  }
  // Everybody follows everybody at once, twice: pairs that follow each other lock the same rows.
  auto answers = all_at_once(2 * people * (people - 1), [&](int i, http_client& client) {
    // There are 8 * 7 = 56 ordered pairs and 112 calls, so the remainder sends each pair twice:
    // calls 0 and 56 are the same follow.
    const int pair = i % (people * (people - 1));
    const int from = pair / (people - 1);
    int to = pair % (people - 1);
    // Skips the person themselves, as to counts only the 7 others. Pair 9 has from 1 and to 2,
    // which becomes 3; pair 7 has from 1 and to 0, which stays 0.
    if (to >= from) ++to;
    return client.post_json(server.url(user_path(crowd[static_cast<std::size_t>(to)]->user_id(), "/follow")),
                            nlohmann::json::object(), crowd[static_cast<std::size_t>(from)]->tokens().access_token);
  });
  for (const auto& a : answers) EXPECT_EQ(a.status, 200) << a.body;
  for (const auto& person : crowd) {
    auto followers = person->get(user_path(person->user_id(), "/followers")).json();
    auto following = person->get(user_path(person->user_id(), "/following")).json();
    EXPECT_EQ(followers["totalFollowers"], people - 1);
    // The total and the length of the list are checked apart, since the total could be right while
    // the list is short or holds repeats.
    EXPECT_EQ(followers["userFollowers"].size(), static_cast<std::size_t>(people - 1));
    EXPECT_EQ(following["totalFollowing"], people - 1);
  }
}

// Builds a feed from three followed authors, reads it whole and in pages, then deletes posts and
// unfollows an author. Each later expectation depends on the posts left by the step before.
TEST(SocialFeed, FollowingTabHoldsFollowedPeoplesPostsNewestFirst) {
  server_process server;
  organiser_api reader(server, "+15550120700");
  organiser_api quiet(server, "+15550120701");
  organiser_api early(server, "+15550120702");
  organiser_api busy(server, "+15550120703");
  organiser_api unfollowed(server, "+15550120704");
  for (auto* who : {&quiet, &early, &busy}) {
    ASSERT_EQ(reader.post(user_path(who->user_id(), "/follow"), {}).status, 200);
  }
  EXPECT_TRUE(feed_ids(reader, "following").empty());

  // Interleaved so that the newest posts come from a burst of one author while others posted last
  // long before: pages must reach back past the burst to the quieter authors.
  std::vector<std::int64_t> written;
  // Later lines refer to these by position: 0 is quiet 1, 1 is early 1, 2 to 4 are the burst by
  // busy, 5 is early 2 and 6 is busy 3.
  written.push_back(write_post(quiet, "quiet 1"));
  written.push_back(write_post(early, "early 1"));
  for (int i = 0; i < 3; ++i) written.push_back(write_post(busy, "busy " + std::to_string(i)));
  written.push_back(write_post(early, "early 2 (followers only)", {{"isPublic", false}}));
  written.push_back(write_post(busy, "busy 3"));
  // These two ids are not recorded because neither post belongs in the expected feed: one author
  // is not followed, and the reader's own posts are not part of this tab.
  write_post(unfollowed, "not for this reader");
  write_post(reader, "my own post");
  const std::vector<std::int64_t> newest_first(written.rbegin(), written.rend());
  EXPECT_EQ(feed_ids(reader, "following"), newest_first);

  // Page by page, with the same order and no gaps, for page sizes below and above the number of
  // authors followed.
  for (int limit : {1, 2, 3, 7}) {
    // Seven posts give pages of 3, 3 and 1 at a limit of 3. At a limit of 7 the first page is full
    // and also the last, so hasNext must not be guessed from a full page.
    std::vector<std::int64_t> paged;
    for (int page = 1;; ++page) {
      auto answer = feed(reader, "following", page, limit);
      EXPECT_EQ(answer["page"], page);
      EXPECT_EQ(answer["limit"], limit);
      for (auto id : ids_of(answer["items"])) paged.push_back(id);
      if (!answer["hasNext"].get<bool>()) break;
      // Ends the loop if hasNext never turns false. The longest proper run is 7 pages, at a limit
      // of 1.
      ASSERT_LT(page, 10);
    }
    EXPECT_EQ(paged, newest_first) << "pages of " << limit;
  }

  // Deleting an author's newest post brings their older ones back into their place.
  ASSERT_EQ(busy.del(post_path(written[6])).status, 200);
  // Starting one past the beginning leaves out written[6], the post just deleted; the rest keep
  // their order.
  EXPECT_EQ(feed_ids(reader, "following"), std::vector<std::int64_t>(newest_first.begin() + 1, newest_first.end()));
  ASSERT_EQ(early.del(post_path(written[5])).status, 200);
  // With 6 and 5 gone the feed starts with written[4] and written[3], so index 1 on a page of two
  // is written[3].
  EXPECT_EQ(feed(reader, "following", 1, 2)["items"][1]["id"], written[3]);
  EXPECT_EQ(feed_ids(reader, "following"),
            (std::vector<std::int64_t>{written[4], written[3], written[2], written[1], written[0]}));

  // Unfollowing takes out all the remaining posts by busy, 2 to 4, and leaves one each from early
  // and quiet.
  ASSERT_EQ(reader.del(user_path(busy.user_id(), "/follow")).status, 200);
  EXPECT_EQ(feed_ids(reader, "following"), (std::vector<std::int64_t>{written[1], written[0]}));

  // An unknown tab and page 0 are refused, unlike a limit that is too large, which is lowered to
  // 50 and answered.
  EXPECT_EQ(reader.get("/api/feed?tab=popular").status, 400);
  EXPECT_EQ(reader.get("/api/feed?tab=following&page=0").status, 400);
  EXPECT_EQ(feed(reader, "following", 1, 500)["limit"], 50) << "a larger page is served at the cap";
}

// Compares posts in pairs that differ mainly in one respect, so each check isolates one influence
// on the ranking: following, a shared event, engagement or age. Exact scores are not tested, only
// the order.
TEST(SocialFeed, ForYouTabPutsCloseEngagedAndFreshPostsFirst) {
  server_process server;
  organiser_api reader(server, "+15550120800");
  organiser_api friend_(server, "+15550120801");
  organiser_api stranger(server, "+15550120802");
  organiser_api organiser(server, "+15550120803");
  organiser_api fans[] = {organiser_api(server, "+15550120804"), organiser_api(server, "+15550120805"),
                          organiser_api(server, "+15550120806")};
  ASSERT_EQ(reader.post(user_path(friend_.user_id(), "/follow"), {}).status, 200);
  const std::int64_t going = organiser.create_event("Reader's night");
  ASSERT_EQ(reader.post("/api/events/" + std::to_string(going) + "/rsvp", nlohmann::json::object()).status / 100, 2);
  // The stranger needs an RSVP as well, or the post they attach to this event would be refused.
  ASSERT_EQ(stranger.post("/api/events/" + std::to_string(going) + "/rsvp", nlohmann::json::object()).status / 100, 2);

  // Old and ignored, then (a day later) four fresh posts of equal engagement and one fresh
  // stranger's post that many people engaged with.
  const std::int64_t old_post = write_post(stranger, "yesterday's news");
  server.advance_clock(std::chrono::hours(30));
  // Access tokens do not last through a jump of 30 hours, so everybody who still sends requests is
  // renewed before going on.
  for (auto* who : {&reader, &friend_, &stranger, &organiser}) who->renew();
  for (auto& fan : fans) fan.renew();
  // The plain post is the yardstick: a fresh public post by a stranger with no event, likes or
  // comments. The event post and the popular one have the same author and each add one thing to
  // it.
  const std::int64_t plain = write_post(stranger, "a stranger's thought");
  const std::int64_t at_event = write_post(stranger, "see you at the night", {{"eventId", going}});
  const std::int64_t by_friend = write_post(friend_, "a friend's thought");
  const std::int64_t friend_private = write_post(friend_, "for followers", {{"isPublic", false}});
  const std::int64_t stranger_private = write_post(stranger, "hidden", {{"isPublic", false}});
  const std::int64_t popular = write_post(stranger, "everybody talks about this");
  for (auto& fan : fans) {
    ASSERT_EQ(fan.post(post_path(popular, "/like"), {}).status, 200);
    ASSERT_EQ(fan.post(post_path(popular, "/comments"), {{"text", "yes!"}}).status, 201);
  }

  auto answer = feed(reader, "foryou");
  auto ids = ids_of(answer["items"]);
  // Gives the position in the feed, 0 being the top, or -1 for a post that is not there.
  auto rank = [&](std::int64_t id) {
    auto it = std::ranges::find(ids, id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
  };
  // Must come before the comparisons: a missing post has rank -1 and would pass as being ahead of
  // everything.
  for (auto id : {old_post, plain, at_event, by_friend, friend_private, popular}) EXPECT_GE(rank(id), 0) << id;
  EXPECT_EQ(rank(stranger_private), -1) << "a private post of somebody not followed never shows";
  EXPECT_LT(rank(by_friend), rank(at_event)) << "followed people first";
  EXPECT_LT(rank(at_event), rank(plain)) << "then the reader's events";
  EXPECT_LT(rank(popular), rank(plain)) << "engagement lifts a post";
  EXPECT_EQ(rank(old_post), static_cast<int>(ids.size()) - 1) << "age sinks a post";
  // Six posts are visible to the reader and the page holds 20, so there is no next page.
  EXPECT_EQ(answer["hasNext"], false);

  auto item = item_with_id(answer["items"], at_event);
  EXPECT_EQ(item["eventName"], "Reader's night");
  EXPECT_EQ(item["isUserRegistered"], true);
  EXPECT_EQ(item["canDelete"], false);
  EXPECT_EQ(item_with_id(answer["items"], popular)["likeCount"], 3);
  EXPECT_EQ(item_with_id(answer["items"], popular)["commentCount"], 3);
  EXPECT_EQ(item_with_id(feed(fans[0], "foryou")["items"], popular)["isLiked"], true);
  EXPECT_EQ(item_with_id(answer["items"], popular)["isLiked"], false);
  // Reading again, and reading page by page, gives the same order.
  EXPECT_EQ(ids_of(feed(reader, "foryou")["items"]), ids);
  std::vector<std::int64_t> paged;
  // Six posts fill three pages of two. The fourth page must come back empty and not repeat earlier
  // posts, or paged would be longer than ids.
  for (int page = 1; page <= 4; ++page) {
    for (auto id : ids_of(feed(reader, "foryou", page, 2)["items"])) paged.push_back(id);
  }
  EXPECT_EQ(paged, ids);
}

// Writes public and private posts in turn and reads the list as the author, a follower and a
// stranger, then checks paging with a follower who sees all of them.
TEST(SocialUserPosts, AUsersPostsNewestFirstAsTheirReadersMaySeeThem) {
  server_process server;
  organiser_api author(server, "+15550120900");
  organiser_api follower(server, "+15550120901");
  organiser_api stranger(server, "+15550120902");
  ASSERT_EQ(follower.post(user_path(author.user_id(), "/follow"), {}).status, 200);
  std::vector<std::int64_t> all, public_only;
  for (int i = 0; i < 5; ++i) {
    // Posts 0, 2 and 4 are public, 1 and 3 private. The stranger should therefore see three posts
    // and the other two readers five.
    const bool is_public = i % 2 == 0;
    all.push_back(write_post(author, "post " + std::to_string(i), {{"isPublic", is_public}}));
    if (is_public) public_only.push_back(all.back());
  }
  // The ids were collected oldest first, while the list is served newest first.
  std::ranges::reverse(all);
  std::ranges::reverse(public_only);
  const std::string path = user_path(author.user_id(), "/posts");
  EXPECT_EQ(ids_of(author.get(path).json()["items"]), all);
  EXPECT_EQ(ids_of(follower.get(path).json()["items"]), all);
  EXPECT_EQ(ids_of(stranger.get(path).json()["items"]), public_only);

  auto first_page = follower.get(path + "?page=1&limit=3").json();
  EXPECT_EQ(first_page["hasNext"], true);
  // Five posts at three to a page split into 3 and 2, so hasNext is true once and then false.
  EXPECT_EQ(ids_of(first_page["items"]), (std::vector<std::int64_t>(all.begin(), all.begin() + 3)));
  auto second_page = follower.get(path + "?page=2&limit=3").json();
  EXPECT_EQ(second_page["hasNext"], false);
  EXPECT_EQ(ids_of(second_page["items"]), (std::vector<std::int64_t>(all.begin() + 3, all.end())));
  // A reference into first_page, valid as long as that object is neither changed nor destroyed.
  // The posts here have no pictures, so imageUrl is null and media an empty array.
  const auto& item = first_page["items"][0];
  EXPECT_TRUE(item["imageUrl"].is_null());
  EXPECT_EQ(item["media"], nlohmann::json::array());
  for (const char* field : {"text", "createdAt", "likeCount", "commentCount"}) EXPECT_TRUE(item.contains(field));
}

// Starts the server with --demo and checks the data it comes with through the API, then runs SQL
// over all users and posts to compare the stored counters with the rows behind them.
TEST(SocialDemo, DemoDataHasAFollowGraphAndPostsWhoseCountersMatchTheirRows) {
  server_process server({{"--demo"}});
  http_client client;
  auto organiser = sign_in(server, client, "+15550100100");
  const std::int64_t me = organiser.user.at("id");
  // Throws on anything but 200 so that a failed request reports its path and body. GoogleTest
  // catches the exception and marks the test as failed.
  auto get = [&](const std::string& path) {
    auto answer = client.get(server.url(path), organiser.access_token);
    if (answer.status != 200) throw std::runtime_error(path + ": " + answer.body);
    return answer.json();
  };
  auto followers = get(user_path(me, "/followers"));
  auto following = get(user_path(me, "/following"));
  // Lower bounds and not exact numbers, so the demo data can grow or shift without breaking the
  // test.
  EXPECT_GT(followers["totalFollowers"].get<int>(), 100);
  EXPECT_GT(following["totalFollowing"].get<int>(), 10);
  EXPECT_LT(following["totalFollowing"].get<int>(), followers["totalFollowers"].get<int>());
  auto own = get(user_path(me, "/posts?limit=50"))["items"];
  EXPECT_GE(own.size(), 10u);
  EXPECT_TRUE(std::ranges::any_of(own, [](const auto& p) { return !p["eventName"].is_null(); }));
  for (const char* tab : {"foryou", "following"}) {
    auto items = get(std::string("/api/feed?tab=") + tab)["items"];
    // No limit is sent, so 20 is the server's default page size, and the demo data must be large
    // enough to fill it in both tabs.
    EXPECT_EQ(items.size(), 20u) << tab;
    EXPECT_TRUE(std::ranges::any_of(items, [](const auto& p) { return p["likeCount"].template get<int>() > 0; }));
  }

  // Every counter equals the rows it counts.
  for (const char* mismatch :
       {"SELECT COUNT(*) FROM posts p WHERE like_count <> (SELECT COUNT(*) FROM post_likes l WHERE l.post_id = p.id)",
        "SELECT COUNT(*) FROM posts p WHERE comment_count <>"
        " (SELECT COUNT(*) FROM post_comments c WHERE c.post_id = p.id)",
        "SELECT COUNT(*) FROM users u WHERE follower_count <> (SELECT COUNT(*) FROM follows f WHERE f.followee_id = "
        "u.id)",
        "SELECT COUNT(*) FROM users u WHERE following_count <> (SELECT COUNT(*) FROM follows f WHERE f.follower_id = "
        "u.id)"
        " + (SELECT COUNT(*) FROM venue_follows v WHERE v.user_id = u.id)",
        "SELECT COUNT(*) FROM users u WHERE last_post_id IS DISTINCT FROM (SELECT p.id FROM posts p"
        " WHERE p.author_id = u.id ORDER BY p.created_at DESC, p.id DESC LIMIT 1)"}) {
    // Each query counts the rows that disagree, so 0 means that every counter matches.
    // following_count has to equal followed people plus followed venues. IS DISTINCT FROM treats
    // two NULLs as equal and a NULL against an id as a mismatch, so users without posts pass only
    // if last_post_id is NULL; a plain <> would overlook a mismatch with NULL on one side.
    EXPECT_EQ(count_rows(server, mismatch), 0) << mismatch;
  }
  // The queries above would also return 0 on empty tables, so these two make sure there was
  // something to compare.
  EXPECT_GT(count_rows(server, "SELECT COUNT(*) FROM posts"), 500);
  EXPECT_GT(count_rows(server, "SELECT COUNT(*) FROM venue_follows"), 20);
}

}  // namespace
}  // namespace tavelo::testing
