// Notifications raised by what other people do, through the real server: one per hooked action,
// bursts gathered into one line, repeats by the same person told once, and the owner's marks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "concurrent_requests.hpp"
#include "order_support_test.hpp"
#include "organiser_api.hpp"
#include "store/database.hpp"

namespace tavelo::testing {
namespace {

std::string id_text(std::int64_t id) { return std::to_string(id); }

// Reads only the first page, so its size is a true count while the user has at most twenty
// notifications. It throws rather than asserts because gtest's ASSERT macros work only in void
// functions.
nlohmann::json items_of(organiser_api& who) {
  auto listed = who.get("/api/notifications?page=1&limit=20");
  if (listed.status != 200) throw std::runtime_error("notifications: " + listed.body);
  return listed.json().at("items");
}

// The unread count has its own route, so the tests check it beside the list instead of deriving
// one from the other.
std::int64_t unread(organiser_api& who) {
  auto counted = who.get("/api/notifications/unread-count");
  if (counted.status != 200) throw std::runtime_error("unread count: " + counted.body);
  return counted.json().at("count").get<std::int64_t>();
}

// Notification titles carry the actor's first and last name, so a test that checks wording names
// its users before they act.
void name(organiser_api& who, const std::string& first, const std::string& last) {
  auto saved = who.patch("/api/auth/me", {{"firstName", first}, {"lastName", last}});
  if (saved.status != 200) throw std::runtime_error("name: " + saved.body);
}

std::int64_t write_post(organiser_api& author, const std::string& text) {
  auto created = author.post("/api/posts", {{"text", text}});
  if (created.status != 201) throw std::runtime_error("post: " + created.body);
  return created.json().at("id").get<std::int64_t>();
}

// Opens its own connection to the server's database, for facts that no route is asked for here.
// The query must return at least one row with an integer in its first column, as COUNT(*) does.
std::int64_t count_rows(const server_process& server, const std::string& sql) {
  auto db = store::open_database(server.database_url(), 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  auto conn = (*db)->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  auto rows = (*conn)->query(sql);
  if (!rows) throw std::runtime_error(describe(rows.error()));
  return rows->first().integer(0);
}

// Runs eight actions in table order against one event and one post. Each is checked as a
// difference, with the recipient's inbox read before and after, so the rows can share a server
// while earlier notifications pile up.
TEST(NotificationsHooks, EachActionTellsTheRightPersonOnce) {
  server_process server;
  organiser_api owner(server, "+15550130000");
  organiser_api ana(server, "+15550130001");
  name(owner, "Olga", "Owner");
  name(ana, "Ana", "Lima");
  // The cover price is in cents: the two tickets bought below cost 2 x 2000 = 4000, which the
  // payment notification must print as $40.00.
  const std::int64_t event = owner.create_event("Summer Gala", {{"isPaid", true}, {"doorCoverPriceCents", 2000}});
  const std::int64_t post = write_post(owner, "Doors at nine");

  struct kase {
    std::string what;
    std::function<void()> act;
    organiser_api* recipient;
    std::string type;
    std::string title;
    // Matched as a substring. An empty string is found in any body, so rows that leave it empty
    // make no claim about the text.
    std::string body_part;
    std::string link_kind;
  };
  const std::vector<kase> cases = {
      {"follow",
       [&] { ASSERT_EQ(ana.post("/api/users/" + id_text(owner.user_id()) + "/follow", nullptr).status, 200); }, &owner,
       "follow", "Ana Lima started following you", "", "user"},
      {"like", [&] { ASSERT_EQ(ana.post("/api/posts/" + id_text(post) + "/like", nullptr).status / 100, 2); }, &owner,
       "like", "Ana Lima liked your post", "", "post"},
      {"comment",
       [&] {
         ASSERT_EQ(ana.post("/api/posts/" + id_text(post) + "/comments", {{"text", "See you there"}}).status, 201);
       },
       &owner, "comment", "Ana Lima commented on your post", "See you there", "post"},
      {"rsvp",
       [&] {
         // Dividing the status by 100 accepts any 2xx answer, so this row does not pin the exact
         // code.
         ASSERT_EQ(ana.post("/api/events/" + id_text(event) + "/rsvp", nlohmann::json::object()).status / 100, 2);
       },
       &owner, "rsvp", "Ana Lima RSVP'd to your event", "Summer Gala", "event"},
      {"order paid",
       [&] {
         ASSERT_EQ(buy_tickets(ana, event, {{"quantity", 2}}).at("status"), "paid");
       },
       &owner, "payment", "Payment received", "Ana Lima paid $40.00 for Summer Gala", "order"},
      {"event update",
       [&] {
         // By now Ana has both an RSVP and a paid order for the event, and she is the one told.
         // Keep this row after both of those.
         ASSERT_EQ(owner.patch("/api/events/" + id_text(event), {{"location", "Rooftop"}}).status, 200);
       },
       &ana, "event_update", "Event updated", "Summer Gala has new details", "event"},
      {"team invitation",
       [&] {
         std::int64_t role = 0;
         // Ends with the last listed role that is not named Owner; which one it is makes no
         // difference to the notification.
         for (const auto& r : owner.get("/api/events/" + id_text(event) + "/team/roles").json()) {
           if (r.at("name") != "Owner") role = r.at("id").get<std::int64_t>();
         }
         ASSERT_EQ(owner
                       .post("/api/events/" + id_text(event) + "/team/invite-user",
                             {{"userId", ana.user_id()}, {"roleId", role}})
                       .status,
                   201);
       },
       &ana, "team_invitation", "Olga Owner invited you to a team", "", "invitation"},
      {"chat message",
       [&] {
         // Opening the conversation and sending the message both fall between the two inbox reads,
         // so the owner must get one notification for the pair of calls, and it must be the
         // message.
         auto opened = ana.post("/api/conversations", {{"memberIds", {owner.user_id()}}});
         ASSERT_EQ(opened.status, 201) << opened.body;
         auto conversation = opened.json().at("id").get<std::int64_t>();
         ASSERT_EQ(ana.post("/api/conversations/" + id_text(conversation) + "/messages",
                            {{"type", "text"}, {"text", "Are tickets left?"}})
                       .status,
                   201);
       },
       &owner, "chat", "New message from Ana Lima", "Are tickets left?", "conversation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = items_of(*c.recipient).size();
    const auto unread_before = unread(*c.recipient);
    // An ASSERT failing inside the action returns from that lambda alone, so the loop still
    // reaches the checks below. The count of new items is what then stops the test.
    c.act();
    auto items = items_of(*c.recipient);
    ASSERT_EQ(items.size(), before + 1) << items.dump();
    // The list is newest first, so the notification just raised sits at index 0.
    const auto& newest = items.at(0);
    EXPECT_EQ(newest.at("type"), c.type);
    EXPECT_EQ(newest.at("title"), c.title);
    EXPECT_NE(newest.at("body").get<std::string>().find(c.body_part), std::string::npos) << newest.dump();
    EXPECT_EQ(newest.at("read"), false);
    EXPECT_EQ(newest.at("link").at("kind"), c.link_kind);
    EXPECT_FALSE(newest.at("createdAt").get<std::string>().empty());
    EXPECT_EQ(unread(*c.recipient), unread_before + 1);
  }
  // Two of the rows are addressed to Ana, the event update and the team invitation. Any notice of
  // the six actions she performed herself would push the count above that.
  EXPECT_EQ(items_of(ana).size(), 2u) << "the actor is never told of their own actions";
}

TEST(NotificationsCollapse, BurstsGatherAndRepeatsAreToldOnce) {
  server_process server;
  organiser_api author(server, "+15550131000");
  const std::int64_t post = write_post(author, "Lineup announced");
  std::vector<std::unique_ptr<organiser_api>> fans;
  for (int i = 0; i < 4; ++i) {
    fans.push_back(std::make_unique<organiser_api>(server, "+1555013110" + std::to_string(i)));
    name(*fans.back(), "Fan" + std::to_string(i), "Doe");
  }
  const std::string like = "/api/posts/" + id_text(post) + "/like";
  // Like, unlike, like again: one notification.
  ASSERT_EQ(fans[0]->post(like, nullptr).status / 100, 2);
  // The list is read only after the second like, so one item means that unliking and liking again
  // did not add a second.
  ASSERT_EQ(fans[0]->del(like).status / 100, 2);
  ASSERT_EQ(fans[0]->post(like, nullptr).status / 100, 2);
  auto items = items_of(author);
  ASSERT_EQ(items.size(), 1u) << items.dump();
  EXPECT_EQ(items[0].at("title"), "Fan0 Doe liked your post");

  for (int i = 1; i < 4; ++i) ASSERT_EQ(fans[i]->post(like, nullptr).status / 100, 2);
  items = items_of(author);
  ASSERT_EQ(items.size(), 1u) << "a burst reads as one line: " << items.dump();
  // The title names the latest liker and counts the other distinct people: four fans give Fan3 and
  // 3 others. Counting Fan0's second like as another person would make it 4.
  EXPECT_EQ(items[0].at("title"), "Fan3 Doe and 3 others liked your post");
  EXPECT_EQ(unread(author), 1);

  // Once read, the group is closed: the next liker opens a new one, and old likers stay told.
  ASSERT_EQ(author.post("/api/notifications/read-all", nullptr).status, 200);
  organiser_api late(server, "+15550131200");
  name(late, "Late", "Comer");
  ASSERT_EQ(late.post(like, nullptr).status / 100, 2);
  // Fan1 was already told in the group that is now read. If this repeat were told again, it would
  // show up as a third item or change the title of the new group, which must still name Late Comer
  // alone.
  ASSERT_EQ(fans[1]->del(like).status / 100, 2);
  ASSERT_EQ(fans[1]->post(like, nullptr).status / 100, 2);
  items = items_of(author);
  ASSERT_EQ(items.size(), 2u) << items.dump();
  EXPECT_EQ(items[0].at("title"), "Late Comer liked your post");
  // Unread counts notifications, not people: the group that was read stays read and only the new
  // one is added.
  EXPECT_EQ(unread(author), 1);
}

TEST(NotificationsCollapse, ConcurrentLikesCountEachPersonOnce) {
  server_process server;
  organiser_api author(server, "+15550132000");
  const std::int64_t post = write_post(author, "Race");
  constexpr int likers = 8;
  std::vector<std::unique_ptr<organiser_api>> fans;
  // One digit is appended to the phone number, which keeps the numbers distinct and of equal
  // length for up to ten fans.
  for (int i = 0; i < likers; ++i)
    fans.push_back(std::make_unique<organiser_api>(server, "+1555013210" + std::to_string(i)));
  // Each fan twice, all at once: one open group, each person counted once.
  auto answers = all_at_once(2 * likers, [&](int i, http_client& client) {
    // Calls i and i + 8 belong to the same fan: of the sixteen calls, 3 and 11 are both fan 3.
    const auto& who = *fans[static_cast<std::size_t>(i % likers)];
    return client.send("POST", server.url("/api/posts/" + id_text(post) + "/like"), "{}",
                       {"Content-Type: application/json", "Authorization: Bearer " + who.tokens().access_token});
  });
  // Both likes of a pair must succeed, so a repeated like is accepted and not answered as a
  // conflict.
  for (const auto& a : answers) EXPECT_EQ(a.status / 100, 2) << a.body;
  auto items = items_of(author);
  ASSERT_EQ(items.size(), 1u) << items.dump();
  // Whichever fan is recorded last gets named, and the race decides that. Only the tail is fixed:
  // eight people less the named one is 7.
  EXPECT_NE(items[0].at("title").get<std::string>().find("and 7 others"), std::string::npos) << items.dump();
  EXPECT_EQ(unread(author), 1);
  // Counts the whole table, so it relies on nothing else having raised a notification on this
  // server. A fan recorded twice would raise it above 8.
  EXPECT_EQ(count_rows(server, "SELECT COUNT(*) FROM notification_actors"), likers);
}

TEST(NotificationsInbox, MarkOneMarkAllAndOnlyTheOwnerMay) {
  server_process server;
  organiser_api owner(server, "+15550133000");
  organiser_api other(server, "+15550133001");
  std::vector<std::unique_ptr<organiser_api>> followers;
  for (int i = 0; i < 3; ++i) {
    followers.push_back(std::make_unique<organiser_api>(server, "+1555013310" + std::to_string(i)));
    // Each commenter gets a separate post, so the three comments stay three notifications and none
    // gather into one line.
    const std::int64_t post = write_post(owner, "Post " + std::to_string(i));
    ASSERT_EQ(followers.back()->post("/api/posts/" + id_text(post) + "/comments", {{"text", "hi"}}).status, 201);
  }
  auto items = items_of(owner);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(unread(owner), 3);
  // Index 0 is the newest, the comment on the last post.
  const std::int64_t first = items[0].at("id").get<std::int64_t>();
  const std::string read_path = "/api/notifications/" + id_text(first) + "/read";

  struct kase {
    organiser_api* who;
    std::string path;
    long status;
  };
  // The rows run in order. Another user's notification, an unknown id and an id that is not a
  // number all answer 404, and the owner's second mark still answers 200, so marking can be
  // repeated.
  const kase marks[] = {
      {&other, read_path, 404},
      {&owner, "/api/notifications/999999/read", 404},
      {&owner, "/api/notifications/abc/read", 404},
      {&owner, read_path, 200},
      {&owner, read_path, 200},
  };
  for (const auto& m : marks) {
    EXPECT_EQ(m.who->patch(m.path, nullptr).status, m.status) << m.path;
  }
  EXPECT_EQ(unread(owner), 2) << "marking twice counts once; another user's mark changes nothing";
  // The item is still at index 0, so marking it read does not move it in the list.
  EXPECT_EQ(items_of(owner)[0].at("read"), true);

  ASSERT_EQ(other.post("/api/notifications/read-all", nullptr).status, 200);
  EXPECT_EQ(unread(owner), 2) << "another user's read-all is their own";
  auto all = owner.post("/api/notifications/read-all", nullptr);
  ASSERT_EQ(all.status, 200);
  // The answer counts the notifications that changed: one of the three was already read, which
  // leaves 2.
  EXPECT_EQ(all.json().at("marked"), 2);
  EXPECT_EQ(unread(owner), 0);
  for (const auto& item : items_of(owner)) EXPECT_EQ(item.at("read"), true);

  // Three items at two a page split into 2 and 1.
  EXPECT_EQ(owner.get("/api/notifications?page=1&limit=2").json().at("items").size(), 2u);
  EXPECT_EQ(owner.get("/api/notifications?page=2&limit=2").json().at("items").size(), 1u);
  // Limits outside the range are refused with 400, not clamped to the nearest allowed value.
  EXPECT_EQ(owner.get("/api/notifications?limit=0").status, 400);
  EXPECT_EQ(owner.get("/api/notifications?limit=51").status, 400);
}

}  // namespace
}  // namespace tavelo::testing
