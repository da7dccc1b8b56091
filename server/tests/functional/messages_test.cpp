// Conversations, messages, the concierge and public profiles, through the real server.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>

#include "concurrent_requests.hpp"
#include "database_probe.hpp"
#include "organiser_api.hpp"
#include "store/database.hpp"

namespace tavelo::testing {
namespace {

// Drives a server over its HTTP API as several users and checks who may read and change
// conversations, how pages, unread counts and ETags hold up under concurrent requests, what the
// concierge tells followers, and what a public profile shows. Each test starts its own server and
// creates the users it needs. The helpers below turn a failed setup request into an exception, so
// a test body can use their results directly. Where the API offers no view or no way in, a helper
// goes straight to the server's database.
std::string conversation_path(std::int64_t id, const std::string& rest = {}) {
  return "/api/conversations/" + std::to_string(id) + rest;
}

// A null name leaves the field out of the body, which with one other member asks for a direct
// conversation. The status must be 201 even when the server hands back an existing one, as it does
// for a pair that already has a conversation.
std::int64_t open_conversation(organiser_api& who, std::vector<std::int64_t> members, nlohmann::json name = nullptr) {
  nlohmann::json body = {{"memberIds", members}};
  if (!name.is_null()) body["name"] = name;
  auto created = who.post("/api/conversations", body);
  if (created.status != 201) throw std::runtime_error("create conversation: " + created.body);
  return created.json().at("id").get<std::int64_t>();
}

// Returns the id of the stored message, which tests use later to delete it or to check its place
// in a page.
std::int64_t send(organiser_api& who, std::int64_t conversation, const std::string& text) {
  auto sent = who.post(conversation_path(conversation, "/messages"), {{"type", "text"}, {"text", text}});
  if (sent.status != 201) throw std::runtime_error("send: " + sent.body);
  return sent.json().at("id").get<std::int64_t>();
}

nlohmann::json conversations(organiser_api& who) {
  auto listed = who.get("/api/conversations");
  if (listed.status != 200) throw std::runtime_error("list: " + listed.body);
  return listed.json().at("conversations");
}

// Searches the caller's own list, so the same conversation can look different for two members. A
// JSON null means that it is not in the list; check is_null() before reading fields where that can
// happen.
nlohmann::json listed(organiser_api& who, std::int64_t conversation) {
  for (const auto& c : conversations(who)) {
    if (c.at("id") == conversation) return c;
  }
  return nullptr;
}

// An empty cursor asks for the first page, which holds the newest messages. A later page needs the
// nextCursor of the page before it.
nlohmann::json page(organiser_api& who, std::int64_t conversation, int limit, const std::string& cursor = {}) {
  std::string path = conversation_path(conversation, "/messages?limit=" + std::to_string(limit));
  if (!cursor.empty()) path += "&cursor=" + cursor;
  auto answer = who.get(path);
  if (answer.status != 200) throw std::runtime_error("page: " + answer.body);
  return answer.json();
}

// The user's concierge conversation and its messages, newest first.
nlohmann::json concierge_messages(organiser_api& who) {
  for (const auto& c : conversations(who)) {
    // At most 50 messages come back, so a count taken from this result is exact only while the
    // concierge has written fewer.
    if (c.at("type") == "system") return page(who, c.at("id").get<std::int64_t>(), 50).at("messages");
  }
  throw std::runtime_error("no concierge conversation");
}

// Puts a venue into the database without going through the API, owned by the given user. The
// media_key is built from the name, so venues with different names get different keys.
std::int64_t insert_venue(const server_process& server, std::int64_t owner_id, const std::string& name) {
  auto db = store::open_database(server.database_url(), 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  auto conn = (*db)->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  auto row =
      (*conn)->query("INSERT INTO venues (owner_id, name, media_key, created_at) VALUES ($1, $2, $3, 0) RETURNING id",
                     {owner_id, name, "messages-test-venue-" + name});
  if (!row) throw std::runtime_error(describe(row.error()));
  // RETURNING id yields the inserted row, so the first row is there to read.
  return row->first().integer(0);
}

// Reads the server's database directly, as an operator would, to see what really was stored.
std::int64_t stored_value(const server_process& server, const std::string& sql,
                          std::initializer_list<store::value> params) {
  auto db = store::open_database(server.database_url(), 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  auto conn = (*db)->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  auto rows = (*conn)->query(sql, params);
  if (!rows) throw std::runtime_error(describe(rows.error()));
  // Reads the first column of the first row, so the query has to return at least one; a COUNT(*)
  // does even when nothing matches.
  return rows->first().integer(0);
}

TEST(MessagesAccess, OnlyMembersReadOrWriteAConversation) {
  server_process server;
  organiser_api ana(server, "+15550180001");
  organiser_api ben(server, "+15550180002");
  organiser_api eve(server, "+15550180003");
  const std::int64_t direct = open_conversation(ana, {ben.user_id()});
  const std::int64_t mine = send(ana, direct, "hello Ben");

  struct kase {
    std::string method;
    std::string path;
    nlohmann::json body;
  };
  const kase probes[] = {
      {"GET", conversation_path(direct, "/messages?limit=50"), nullptr},
      {"POST", conversation_path(direct, "/messages"), {{"type", "text"}, {"text", "let me in"}}},
      {"POST", conversation_path(direct, "/read"), nlohmann::json::object()},
      {"PATCH", conversation_path(direct, "/pin"), nlohmann::json::object()},
      {"PATCH", conversation_path(direct, "/unpin"), nlohmann::json::object()},
      {"POST", conversation_path(direct, "/leave"), nlohmann::json::object()},
      {"DELETE", "/api/conversations/messages/" + std::to_string(mine), nullptr},
      {"GET", conversation_path(999999, "/messages"), nullptr},
  };
  for (const auto& p : probes) {
    // A method other than GET, POST or PATCH goes to del(), which here means DELETE. The body is
    // used for POST and PATCH alone.
    auto answer = p.method == "GET"     ? eve.get(p.path)
                  : p.method == "POST"  ? eve.post(p.path, p.body)
                  : p.method == "PATCH" ? eve.patch(p.path, p.body)
                                        : eve.del(p.path);
    // An outsider gets the same 404 for Ana and Ben's conversation as for 999999, which nobody
    // opened, so the status does not give away that the conversation exists.
    EXPECT_EQ(answer.status, 404) << p.method << " " << p.path << " -> " << answer.body;
  }
  EXPECT_TRUE(listed(eve, direct).is_null());
  // A member may read it but not delete somebody else's words.
  EXPECT_EQ(ben.del("/api/conversations/messages/" + std::to_string(mine)).status, 403);
  const auto messages = page(ben, direct, 50).at("messages");
  // One message, still with its text, shows that Eve's POST and DELETE and Ben's DELETE changed
  // nothing, whatever status they were given.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["text"], "hello Ben");
  EXPECT_EQ(messages[0]["senderId"], ana.user_id());

  // Without a session nothing at all.
  http_client anonymous;
  EXPECT_EQ(anonymous.get(server.url(conversation_path(direct, "/messages"))).status, 401);
}

TEST(MessagesCreate, ChecksItsFieldsAndSharesOneDirectConversationPerPair) {
  server_process server;
  organiser_api ana(server, "+15550180011");
  organiser_api ben(server, "+15550180012");
  const nlohmann::json refused[] = {
      nlohmann::json::object(),
      {{"memberIds", nullptr}},
      {{"memberIds", "2"}},
      {{"memberIds", nlohmann::json::array()}},
      {{"memberIds", {ana.user_id()}}},
      {{"memberIds", {0}}},
      {{"memberIds", {"x"}}},
      {{"memberIds", {999999}}},
      {{"memberIds", {ben.user_id()}}, {"name", 5}},
      {{"memberIds", {ben.user_id()}}, {"name", std::string(101, 'n')}},
  };
  // Among the refused bodies are a list holding just the caller, an id of 0, an id that no user
  // has and a name of 101 characters. A conversation needs at least one other existing member.
  for (const auto& body : refused) {
    auto answer = ana.post("/api/conversations", body);
    EXPECT_EQ(answer.status, 400) << body.dump() << " -> " << answer.body;
    // Looks for a single quote, the mark the message puts around a field's name.
    EXPECT_NE(answer.message().find('\''), std::string::npos) << "names the field: " << answer.body;
  }
  const std::int64_t first = open_conversation(ana, {ben.user_id()});
  // Opened from Ben's side with Ana's id given twice, this still has to find the first
  // conversation: a pair is the same in both directions and repeated ids count once.
  EXPECT_EQ(open_conversation(ben, {ana.user_id(), ana.user_id()}), first);
  // The same two people again, but the name makes it a group, which does not share the pair's
  // direct conversation.
  const std::int64_t group = open_conversation(ana, {ben.user_id()}, "Crew");
  EXPECT_NE(group, first);

  const auto record = listed(ben, group);
  ASSERT_FALSE(record.is_null());
  EXPECT_EQ(record["type"], "group");
  EXPECT_EQ(record["name"], "Crew");
  std::set<std::int64_t> members;
  for (const auto& m : record["members"]) members.insert(m["userId"].get<std::int64_t>());
  // Compared as sets, because the order in which members are listed is not part of the check.
  EXPECT_EQ(members, (std::set<std::int64_t>{ana.user_id(), ben.user_id()}));
  EXPECT_EQ(listed(ben, first)["type"], "direct");
}

TEST(MessagesPaging, CursorPagesSkipAndRepeatNothingWhileMessagesArrive) {
  server_process server;
  organiser_api ana(server, "+15550180021");
  organiser_api ben(server, "+15550180022");
  const std::int64_t chat = open_conversation(ana, {ben.user_id()});
  constexpr int before = 120;
  std::vector<std::int64_t> sent;
  // Ben writes the messages whose number divides by three and Ana the others, so the pages mix
  // both senders.
  for (int i = 0; i < before; ++i) sent.push_back(send(i % 3 ? ana : ben, chat, "m" + std::to_string(i)));

  // With 120 messages and pages of 50 this one holds m119 to m70. The loop then reads m69 to m20
  // and m19 to m0, two rounds, and ends when hasMore is false.
  auto first = page(ben, chat, 50);
  ASSERT_TRUE(first["hasMore"].get<bool>());
  std::vector<std::int64_t> seen;
  for (const auto& m : first["messages"]) seen.push_back(m["id"].get<std::int64_t>());
  std::string cursor = first["nextCursor"].get<std::string>();

  // New messages arrive between every page read.
  int arrived = 0;
  for (int round = 0; !cursor.empty(); ++round) {
    // Each call sends through the http_client it is given and takes just the access token from the
    // user, so the concurrent requests do not go through ana's or ben's own client.
    auto answers = all_at_once(6, [&](int i, http_client& client) {
      const auto& who = i % 2 ? ana : ben;
      return client.post_json(server.url(conversation_path(chat, "/messages")),
                              {{"text", "late " + std::to_string(round) + "." + std::to_string(i)}},
                              who.tokens().access_token);
    });
    for (const auto& a : answers) ASSERT_EQ(a.status, 201) << a.body;
    arrived += 6;
    // The first cursor came from Ben's page and is used here by Ana: it marks a place in the
    // conversation and is not tied to the member who received it.
    auto next = page(ana, chat, 50, cursor);
    for (const auto& m : next["messages"]) seen.push_back(m["id"].get<std::int64_t>());
    // An empty cursor ends the loop, so nextCursor is read only when hasMore says that there is
    // another page.
    cursor = next["hasMore"].get<bool>() ? next["nextCursor"].get<std::string>() : "";
  }
  // The late messages are newer than the place the cursor marks, so none may turn up here. Had the
  // pages been counted by offset, six arrivals would have pushed six messages already seen into
  // the next page.
  std::vector<std::int64_t> expected(sent.rbegin(), sent.rend());
  EXPECT_EQ(seen, expected) << "every message before the first read, once, newest first";

  // The newest page now starts with the late ones, newest first, in (time, id) order.
  auto fresh = page(ana, chat, 100);
  // Starting from the largest value lets the first message pass the comparison below.
  std::int64_t previous_at = INT64_MAX;
  std::int64_t previous_id = INT64_MAX;
  for (const auto& m : fresh["messages"]) {
    const std::int64_t at = parse_iso_ms(m["createdAt"].get<std::string>());
    const std::int64_t id = m["id"].get<std::int64_t>();
    // The comparison is strict: messages of the same millisecond must come with falling ids, and
    // one message shown twice fails.
    EXPECT_TRUE(at < previous_at || (at == previous_at && id < previous_id));
    previous_at = at;
    previous_id = id;
  }
  // Two rounds of six make arrived 12, so indexes 0 to 11 are late messages and index 12 is m119,
  // the last one sent before the first read. The page of 100 has room for both.
  EXPECT_EQ(fresh["messages"][arrived]["id"], sent.back());

  for (const std::string bad : {"garbage", "m1.zz.1", "m1.5", "m1.5.0"}) {
    EXPECT_EQ(ana.get(conversation_path(chat, "/messages?cursor=" + bad)).status, 400) << bad;
  }
  // 0 and 101 lie just outside the accepted range; this file also asks for pages of 1 and of 100,
  // which succeed.
  for (const std::string bad : {"0", "101", "x"}) {
    EXPECT_EQ(ana.get(conversation_path(chat, "/messages?limit=" + bad)).status, 400) << bad;
  }
}

TEST(MessagesUnread, CountsPerMemberStayExactUnderConcurrentSends) {
  server_process server;
  organiser_api ana(server, "+15550180031");
  organiser_api ben(server, "+15550180032");
  organiser_api cat(server, "+15550180033");
  const std::int64_t group = open_conversation(ana, {ben.user_id(), cat.user_id()}, "Planning");
  for (int i = 0; i < 3; ++i) send(ana, group, "agenda " + std::to_string(i));
  // Ana wrote the three messages herself, and a sender's own messages are not unread to them.
  EXPECT_EQ(listed(ana, group)["unreadCount"], 0);
  EXPECT_EQ(listed(ben, group)["unreadCount"], 3);
  EXPECT_EQ(listed(cat, group)["unreadCount"], 3);

  ASSERT_EQ(ben.post(conversation_path(group, "/read"), nlohmann::json::object()).status, 200);
  EXPECT_EQ(listed(ben, group)["unreadCount"], 0);
  EXPECT_EQ(listed(cat, group)["unreadCount"], 3);

  constexpr int each = 12;
  // 28 requests at once: numbers 0 to 23 are messages, odd ones from Ana and even ones from Cat,
  // twelve each, and 24 to 27 are Ben's reads.
  auto answers = all_at_once(2 * each + 4, [&](int i, http_client& client) {
    if (i >= 2 * each) {  // Ben marks read while the others write
      return client.post_json(server.url(conversation_path(group, "/read")), nlohmann::json::object(),
                              ben.tokens().access_token);
    }
    const auto& who = i % 2 ? ana : cat;
    return client.post_json(server.url(conversation_path(group, "/messages")), {{"text", "busy " + std::to_string(i)}},
                            who.tokens().access_token);
  });
  // Sending answers 201 and marking read answers 200, so only the class of the status is compared.
  for (const auto& a : answers) ASSERT_EQ(a.status / 100, 2) << a.body;
  EXPECT_EQ(listed(ana, group)["unreadCount"], each) << "Cat's messages only";
  // Cat had three unread before and did not mark them read; writing does not do it for her, so 3
  // and Ana's 12 make 15. A lost update under concurrent sends would show as a smaller number.
  EXPECT_EQ(listed(cat, group)["unreadCount"], 3 + each) << "Ana's messages only";
  // Ben's count holds exactly the messages stored after his last read took effect.
  const auto ben_unread = listed(ben, group)["unreadCount"].get<std::int64_t>();
  const std::int64_t after_read = stored_value(
      server,
      "SELECT COUNT(*) FROM messages m JOIN conversation_members r ON r.conversation_id = m.conversation_id"
      " WHERE r.conversation_id = $1 AND r.user_id = $2 AND m.id > r.last_read_message_id AND m.sender_id <> $2",
      {group, ben.user_id()});
  // How many messages Ben has left depends on where his reads fell among the sends, so no fixed
  // number can be expected. The count is compared with what the database holds after his last read
  // message, his own messages left out.
  EXPECT_EQ(ben_unread, after_read);
  // The group holds 3 and 24 messages, 27 in all, so a page of 100 contains the whole
  // conversation.
  auto newest = page(ben, group, 100)["messages"];
  ASSERT_EQ(ben.post(conversation_path(group, "/read"), nlohmann::json::object()).status, 200);
  EXPECT_EQ(listed(ben, group)["unreadCount"], 0);

  const auto row = listed(cat, group);
  // Which of the concurrent sends came last is not known beforehand. The preview and time in the
  // list must belong to the message that the page puts first, and not to whichever request
  // happened to finish last.
  EXPECT_EQ(row["lastMessagePreview"], newest[0]["text"]);
  EXPECT_EQ(row["lastMessageAt"], newest[0]["createdAt"]);
}

TEST(MessagesLifecycle, DeletePinAndLeaveChangeWhatTheMemberSees) {
  server_process server;
  organiser_api ana(server, "+15550180041");
  organiser_api ben(server, "+15550180042");
  organiser_api cat(server, "+15550180043");
  const std::int64_t older = open_conversation(ana, {ben.user_id()});
  send(ana, older, "first");
  const std::int64_t group = open_conversation(ana, {ben.user_id(), cat.user_id()}, "Crew");
  const std::int64_t oops = send(ben, group, "secret plan");

  // Deleting: the row stays in its place, without its words, and the preview goes.
  ASSERT_EQ(ben.del("/api/conversations/messages/" + std::to_string(oops)).status, 200);
  EXPECT_EQ(ben.del("/api/conversations/messages/" + std::to_string(oops)).status, 200) << "twice changes nothing";
  // Read as Cat, to show that the deletion reaches the other members and not just the author.
  auto shown = page(cat, group, 50)["messages"][0];
  EXPECT_EQ(shown["id"], oops);
  EXPECT_EQ(shown["isDeleted"], true);
  EXPECT_TRUE(shown["text"].is_null());
  EXPECT_TRUE(listed(cat, group)["lastMessagePreview"].is_null());

  // Pinning is per member and orders the list after the concierge.
  auto order = [](organiser_api& who) {
    std::vector<std::int64_t> ids;
    for (const auto& c : conversations(who)) ids.push_back(c["id"].get<std::int64_t>());
    return ids;
  };
  const auto before_pin = order(ana);
  // The concierge, the direct conversation and the group. The group has the latest message and so
  // comes before the older conversation.
  ASSERT_EQ(before_pin.size(), 3u);
  EXPECT_EQ(before_pin[1], group) << "newest after the concierge";
  ASSERT_EQ(ana.patch(conversation_path(older, "/pin"), nlohmann::json::object()).status, 200);
  // Pinning a second time must leave it pinned; a route that toggled would fail the checks below.
  ASSERT_EQ(ana.patch(conversation_path(older, "/pin"), nlohmann::json::object()).status, 200);
  const auto pinned = order(ana);
  EXPECT_EQ(pinned[1], older);
  EXPECT_EQ(pinned[2], group);
  EXPECT_EQ(listed(ana, older)["isPinned"], true);
  EXPECT_EQ(listed(ben, older)["isPinned"], false);
  EXPECT_EQ(conversations(ana)[0]["type"], "system");
  ASSERT_EQ(ana.patch(conversation_path(older, "/unpin"), nlohmann::json::object()).status, 200);
  // Unpinning has to bring back the order by latest message exactly as it was, so pinning may not
  // touch the times that the order rests on.
  EXPECT_EQ(order(ana), before_pin);

  // Leaving: gone from the leaver's list and closed to them; the others see a line and one member less.
  ASSERT_EQ(cat.post(conversation_path(group, "/leave"), nlohmann::json::object()).status, 200);
  EXPECT_TRUE(listed(cat, group).is_null());
  EXPECT_EQ(cat.get(conversation_path(group, "/messages")).status, 404);
  EXPECT_EQ(cat.post(conversation_path(group, "/messages"), {{"text", "back?"}}).status, 404);
  EXPECT_EQ(cat.post(conversation_path(group, "/leave"), nlohmann::json::object()).status, 404);
  const auto remaining = listed(ana, group);
  EXPECT_EQ(remaining["members"].size(), 2u);
  // A page of one holds just the newest message, which is the line the server wrote when Cat left.
  auto line = page(ana, group, 1)["messages"][0];
  EXPECT_EQ(line["type"], "system");
  EXPECT_NE(line["text"].get<std::string>().find("left the conversation"), std::string::npos);

  const auto concierge = conversations(ana)[0]["id"].get<std::int64_t>();
  // Ana is a member here, so the refusal is a 400 and not the 404 an outsider gets: the concierge
  // conversation cannot be left.
  EXPECT_EQ(ana.post(conversation_path(concierge, "/leave"), nlohmann::json::object()).status, 400);
}

TEST(MessagesSend, RefusesWhatIsNotATextMessage) {
  server_process server;
  organiser_api ana(server, "+15550180051");
  organiser_api ben(server, "+15550180052");
  const std::int64_t chat = open_conversation(ana, {ben.user_id()});
  const nlohmann::json refused[] = {
      nlohmann::json::object(),
      {{"text", "   \n "}},
      {{"text", 7}},
      {{"text", std::string(4001, 'x')}},
      {{"type", "system"}, {"text", "I am the concierge"}},
      {{"type", "image"}, {"text", "x"}, {"mediaUrl", "http://elsewhere.example/x.png"}},
  };
  // Text of nothing but white space counts as missing, and a client may not send the "system" type
  // that the server's own lines carry. The image case is refused with a mediaUrl on another host.
  for (const auto& body : refused) {
    auto answer = ana.post(conversation_path(chat, "/messages"), body);
    EXPECT_EQ(answer.status, 400) << body.dump() << " -> " << answer.body;
  }
  // A refused message must leave nothing behind in the conversation.
  EXPECT_EQ(page(ben, chat, 50)["messages"].size(), 0u);
  send(ana, chat, "  padded  ");
  // The surrounding spaces are removed before the text is stored, so the reader gets the trimmed
  // form.
  EXPECT_EQ(page(ben, chat, 50)["messages"][0]["text"], "padded");
}

TEST(MessagesConcierge, TellsFollowersOfWhatTheyMaySeeAndAnswersWhatTheyWrite) {
  server_process server;
  organiser_api host(server, "+15550180061");
  organiser_api fan(server, "+15550180062");
  organiser_api regular(server, "+15550180063");
  // Fan follows the person and regular follows the venue, before there is an event. One published
  // event can then be followed to both audiences separately.
  ASSERT_EQ(fan.post("/api/users/" + std::to_string(host.user_id()) + "/follow", nlohmann::json::object()).status, 200);
  const std::int64_t venue = insert_venue(server, host.user_id(), "Harbour Hall");
  ASSERT_EQ(regular.post("/api/venues/" + std::to_string(venue) + "/follow", nlohmann::json::object()).status, 200);
  const auto welcome = concierge_messages(fan);
  // The conversation is there from the start with a single welcome message, and the later counts
  // build on that one.
  ASSERT_EQ(welcome.size(), 1u);
  EXPECT_TRUE(welcome[0]["senderId"].is_null());

  // Nothing to tell about a draft or a private event.
  auto draft = host.post("/api/events", {{"name", "Draft"}, {"startDate", "2030-06-01T19:00:00.000Z"}});
  // This event is posted directly and stays a draft; those made by create_event do reach followers
  // when public, as the open night below shows.
  ASSERT_EQ(draft.status, 201);
  host.create_event("Private", {{"isPublic", false}});
  EXPECT_EQ(concierge_messages(fan).size(), 1u);

  const std::int64_t open = host.create_event("Open night", {{"venueId", venue}});
  auto told = concierge_messages(fan);
  // The welcome and one notice. Pages are newest first, so the notice is at index 0.
  ASSERT_EQ(told.size(), 2u);
  const auto text = told[0]["text"].get<std::string>();
  // The notice carries ids in bracketed markers, so the text is checked for the exact ids of this
  // event and this host.
  EXPECT_NE(text.find("[EVENT:" + std::to_string(open) + "]"), std::string::npos) << text;
  EXPECT_NE(text.find("[USER:" + std::to_string(host.user_id()) + "]"), std::string::npos) << text;
  auto venue_told = concierge_messages(regular);
  ASSERT_EQ(venue_told.size(), 2u);
  const auto venue_text = venue_told[0]["text"].get<std::string>();
  EXPECT_NE(venue_text.find("[VENUE:" + std::to_string(venue) + "]"), std::string::npos) << venue_text;
  EXPECT_NE(venue_text.find("[EVENT:" + std::to_string(open) + "]"), std::string::npos) << venue_text;
  // Editing a published event again tells nobody twice.
  ASSERT_EQ(host.patch("/api/events/" + std::to_string(open), {{"name", "Open night, new name"}}).status, 200);
  EXPECT_EQ(concierge_messages(fan).size(), 2u);

  auto fan_concierge = conversations(fan)[0];
  EXPECT_EQ(fan_concierge["type"], "system");
  // The welcome and the notice are both unread, since reading the messages does not mark them
  // read; that takes a POST to the read path.
  EXPECT_EQ(fan_concierge["unreadCount"], 2);
  // The preview is plain wording, without the bracketed markers that the message text contains.
  EXPECT_EQ(fan_concierge["lastMessagePreview"], "Someone you follow just published a new event.");
  const std::int64_t concierge = fan_concierge["id"].get<std::int64_t>();
  send(fan, concierge, "Can you find me a jazz night?");
  auto after = concierge_messages(fan);
  // Two messages from before, the question and its acknowledgement. Newest first, the
  // acknowledgement is at index 0 and the question at index 1.
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[1]["text"], "Can you find me a jazz night?");
  EXPECT_EQ(after[1]["senderId"], fan.user_id());
  EXPECT_TRUE(after[0]["senderId"].is_null()) << "the acknowledgement";
  EXPECT_EQ(conversations(fan)[0]["unreadCount"], 2) << "the acknowledgement is not counted unread";
  // Only its owner is in a concierge conversation.
  EXPECT_EQ(host.get(conversation_path(concierge, "/messages")).status, 404);
}

TEST(MessagesRevalidation, APollThatFindsNothingNewIsA304WithoutBody) {
  server_process server;
  organiser_api ana(server, "+15550180071");
  organiser_api ben(server, "+15550180072");
  const std::int64_t chat = open_conversation(ana, {ben.user_id()});
  send(ana, chat, "ping");
  http_client client;
  const std::string bearer = "Authorization: Bearer " + ben.tokens().access_token;
  for (const std::string& path : {std::string("/api/conversations"), conversation_path(chat, "/messages?limit=50")}) {
    auto first = client.send("GET", server.url(path), {}, {bearer});
    ASSERT_EQ(first.status, 200) << path;
    ASSERT_TRUE(first.has_header("etag")) << path;
    const std::string tag = first.headers.at("etag");
    auto again = client.send("GET", server.url(path), {}, {bearer, "If-None-Match: " + tag});
    EXPECT_EQ(again.status, 304) << path;
    EXPECT_TRUE(again.body.empty());
    // A tag that does not match must bring the full answer and no 304.
    auto stale = client.send("GET", server.url(path), {}, {bearer, "If-None-Match: \"0123\""});
    EXPECT_EQ(stale.status, 200) << path;
    // The new message changes both the list and the page. In the second round the tag is taken
    // after the first round's message, so it is current again at that point.
    send(ana, chat, "pong " + path);
    // Sends the tag from before the message once more: it was good for a 304 a moment ago and must
    // no longer be.
    auto changed = client.send("GET", server.url(path), {}, {bearer, "If-None-Match: " + tag});
    EXPECT_EQ(changed.status, 200) << path;
    EXPECT_NE(changed.headers.at("etag"), tag);
  }
}

// What a poll with If-None-Match answered: the status, and the body a 200 brought.
struct poll_answer {
  long status = 0;
  std::string tag;
  std::string body;
};

// Without a tag this is a plain request that brings the body; with one it may bring a 304. Any
// other status throws, and so does a missing ETag, which a 304 has to carry as well.
poll_answer poll(const server_process& server, organiser_api& who, const std::string& path,
                 const std::string& tag = {}) {
  http_client client;
  std::vector<std::string> headers = {"Authorization: Bearer " + who.tokens().access_token};
  if (!tag.empty()) headers.push_back("If-None-Match: " + tag);
  auto answer = client.send("GET", server.url(path), {}, headers);
  if (answer.status != 200 && answer.status != 304) throw std::runtime_error("poll " + path + ": " + answer.body);
  if (!answer.has_header("etag")) throw std::runtime_error("poll " + path + " has no ETag");
  return {answer.status, answer.headers.at("etag"), answer.body};
}

TEST(MessagesRevalidation, EveryChangeToWhatAListShowsEndsItsTag) {
  server_process server;
  organiser_api ana(server, "+15550180081");
  organiser_api ben(server, "+15550180082");
  organiser_api cat(server, "+15550180083");
  ASSERT_EQ(ben.post("/api/users/" + std::to_string(ana.user_id()) + "/follow", nlohmann::json::object()).status, 200);
  const std::int64_t group = open_conversation(ana, {ben.user_id(), cat.user_id()}, "Crew");
  const std::int64_t direct = open_conversation(ana, {ben.user_id()});
  // Kept in a variable because the first change below sends a newer message and stores its id
  // here; the deletion step then removes that one, the last of the group.
  std::int64_t last_sent = send(ana, group, "hello crew");
  const std::int64_t ben_concierge = conversations(ben)[0]["id"].get<std::int64_t>();

  // The watcher is the user whose list is polled, who is often not the one making the change.
  struct change {
    std::string what;
    organiser_api* watcher;
    std::function<void()> make;
  };
  // The steps run in this order and build on one another: marking read needs the unread message
  // sent before, unpinning needs the pin, and being added back needs the leaving. A step moved
  // away from its partner may change nothing, and the loop then fails on an unchanged body.
  const std::vector<change> changes = {
      {"a message from somebody else", &ben, [&] { last_sent = send(ana, group, "news"); }},
      {"a message from the watcher", &ben, [&] { send(ben, direct, "reply"); }},
      {"marking read", &ben,
       [&] { ASSERT_EQ(ben.post(conversation_path(group, "/read"), nlohmann::json::object()).status, 200); }},
      {"pinning", &ben,
       [&] { ASSERT_EQ(ben.patch(conversation_path(group, "/pin"), nlohmann::json::object()).status, 200); }},
      {"unpinning", &ben,
       [&] { ASSERT_EQ(ben.patch(conversation_path(group, "/unpin"), nlohmann::json::object()).status, 200); }},
      {"deleting the last message", &ben,
       [&] { ASSERT_EQ(ana.del("/api/conversations/messages/" + std::to_string(last_sent)).status, 200); }},
      {"another member leaving", &ben,
       [&] { ASSERT_EQ(cat.post(conversation_path(group, "/leave"), nlohmann::json::object()).status, 200); }},
      {"leaving", &ben,
       [&] { ASSERT_EQ(ben.post(conversation_path(direct, "/leave"), nlohmann::json::object()).status, 200); }},
      {"being added back", &ben, [&] { EXPECT_EQ(open_conversation(ana, {ben.user_id()}), direct); }},
      {"a new conversation", &cat, [&] { open_conversation(ana, {cat.user_id()}, "Second crew"); }},
      {"writing to the concierge", &ben, [&] { send(ben, ben_concierge, "hi concierge"); }},
      {"the concierge telling of an event", &ben, [&] { ana.create_event("Open night"); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    organiser_api& who = *c.watcher;
    const auto before = poll(server, who, "/api/conversations");
    // Checked before the change, so that the 200 afterwards can be put down to the change and not
    // to a tag that never matched.
    ASSERT_EQ(poll(server, who, "/api/conversations", before.tag).status, 304) << "nothing changed yet";
    c.make();
    const auto after = poll(server, who, "/api/conversations", before.tag);
    ASSERT_EQ(after.status, 200);
    // The body has to differ and not the tag alone, which shows that the change is visible in the
    // list.
    EXPECT_NE(after.body, before.body);
    EXPECT_NE(after.tag, before.tag);
    EXPECT_EQ(poll(server, who, "/api/conversations", after.tag).status, 304);
    // Byte for byte the answer a poll without a tag gets.
    EXPECT_EQ(poll(server, who, "/api/conversations").body, after.body);
  }
  // The tag names the caller and the query: somebody else's tag, or another page size, is no match.
  const auto bens = poll(server, ben, "/api/conversations");
  EXPECT_EQ(poll(server, cat, "/api/conversations", bens.tag).status, 200);
  const std::string newest = conversation_path(group, "/messages?limit=50");
  const auto page_tag = poll(server, ben, newest).tag;
  EXPECT_EQ(poll(server, ben, newest, page_tag).status, 304);
  // The group holds three messages by now, the last being the line about Cat leaving, so both
  // limits show the same ones. The tag must still not match, because the request is another one.
  EXPECT_EQ(poll(server, ben, conversation_path(group, "/messages?limit=20"), page_tag).status, 200);
  EXPECT_EQ(poll(server, ana, newest, page_tag).status, 200);
  // Sent without poll(), which would throw on the 404 expected here.
  http_client client;
  EXPECT_EQ(client
                .send("GET", server.url(newest), {},
                      {"Authorization: Bearer " + cat.tokens().access_token, "If-None-Match: " + page_tag})
                .status,
            404)
      << "a tag opens nothing to a member who left";
}

// Polls racing sends: afterwards, every tag a poll was given answers 304 only if the body it came
// with is the answer as it stands now.
TEST(MessagesRevalidation, APollRacingSendsNeverHidesAMessageBehindA304) {
  server_process server;
  organiser_api ana(server, "+15550180091");
  organiser_api ben(server, "+15550180092");
  organiser_api cat(server, "+15550180093");
  const std::int64_t group = open_conversation(ana, {ben.user_id(), cat.user_id()}, "Rush");
  send(ana, group, "start");
  const std::string list_path = "/api/conversations";
  const std::string page_path = conversation_path(group, "/messages?limit=50");

  constexpr int senders = 12;
  constexpr int pollers = 12;
  // Numbers 0 to 11 send and 12 to 23 poll as Ben; odd polls ask for the list and even ones for
  // the page, six each.
  auto answers = all_at_once(senders + pollers, [&](int i, http_client& client) {
    if (i < senders) {
      const auto& who = i % 2 ? ana : cat;
      return client.post_json(server.url(conversation_path(group, "/messages")),
                              {{"text", "rush " + std::to_string(i)}}, who.tokens().access_token);
    }
    return client.send("GET", server.url(i % 2 ? list_path : page_path), {},
                       {"Authorization: Bearer " + ben.tokens().access_token});
  });
  std::vector<std::pair<std::string, http_answer>> seen;
  for (int i = 0; i < senders + pollers; ++i) {
    ASSERT_EQ(answers[i].status / 100, 2) << answers[i].body;
    // The path has to be chosen by the same i % 2 rule as in the request, or an answer would later
    // be compared with the wrong path.
    if (i >= senders) seen.emplace_back(i % 2 ? list_path : page_path, answers[i]);
  }
  // Sent after the race is over, it changes both paths, so the answers collected so far no longer
  // show the current state.
  const std::int64_t last = send(ana, group, "the last word");
  for (const std::string& path : {list_path, page_path}) {
    const auto now = poll(server, ben, path);
    // These two are taken after the last message, so the loop also has answers that are still
    // current, for which a 304 is right.
    seen.emplace_back(path, http_answer{200, {{"etag", now.tag}}, now.body});
  }
  for (const auto& [path, answer] : seen) {
    SCOPED_TRACE(path + " " + answer.headers.at("etag"));
    const auto again = poll(server, ben, path, answer.headers.at("etag"));
    const auto current = poll(server, ben, path);
    // Nothing is sent any more, so the two polls before this see the same state. A 304 tells the
    // client to keep its old body, which is right only if that body equals the current one;
    // otherwise the new body must be the current one.
    if (again.status == 304) {
      EXPECT_EQ(answer.body, current.body) << "a 304 for a body that is no longer the answer";
    } else {
      EXPECT_EQ(again.body, current.body);
    }
  }
  EXPECT_EQ(page(ben, group, 50)["messages"][0]["id"], last);
  EXPECT_EQ(listed(ben, group)["lastMessagePreview"], "the last word");
}

TEST(PublicProfile, ShowsPublicFieldsOnlyAndFollowsAreIdempotent) {
  server_process server;
  organiser_api star(server, "+15550180081");
  organiser_api fan(server, "+15550180082");
  ASSERT_EQ(
      star.patch("/api/auth/me", {{"firstName", "Stella"}, {"userName", "stella_live"}, {"email", "s@example.com"}})
              .status /
          100,
      2);
  const std::string path = "/api/users/" + std::to_string(star.user_id()) + "/public";
  http_client anonymous;
  auto open = anonymous.get(server.url(path));
  ASSERT_EQ(open.status, 200) << open.body;
  const auto profile = open.json();
  EXPECT_EQ(profile["userName"], "stella_live");
  EXPECT_EQ(profile["firstName"], "Stella");
  EXPECT_EQ(profile["isFollowing"], false);
  // Both spellings of the phone field are tried, so neither form of the name can slip through.
  for (const char* hidden : {"phoneNumber", "phone_number", "email", "role", "status"}) {
    EXPECT_FALSE(profile.contains(hidden)) << hidden;
  }
  EXPECT_EQ(open.body.find("s@example.com"), std::string::npos);
  // Searches the raw body for the digits without the country prefix, which finds the number under
  // another field name too.
  EXPECT_EQ(open.body.find("5550180081"), std::string::npos);

  const std::string follow = "/api/users/" + std::to_string(star.user_id()) + "/follow";
  // Following twice must leave the count at 1, so a repeated request does no harm.
  for (int i = 0; i < 2; ++i) {
    auto followed = fan.post(follow, nlohmann::json::object());
    ASSERT_EQ(followed.status, 200) << followed.body;
    EXPECT_EQ(followed.json()["totalFollowers"], 1);
  }
  EXPECT_EQ(fan.get(path).json()["isFollowing"], true) << "a signed-in caller learns whether they follow";
  EXPECT_EQ(anonymous.get(server.url(path)).json()["isFollowing"], false);
  // A token that is no session does not close the page: the caller gets the profile as an
  // anonymous one would.
  EXPECT_EQ(anonymous.get(server.url(path), "not-a-token").json()["isFollowing"], false);
  EXPECT_EQ(anonymous.get(server.url(path)).json()["followerCount"], 1);
  // Unfollowing when not following succeeds as well and does not take the count below 0.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(fan.del(follow).json()["totalFollowers"], 0);
  EXPECT_EQ(fan.get(path).json()["isFollowing"], false);
  EXPECT_EQ(star.post(follow, nlohmann::json::object()).status, 400) << "following yourself";

  EXPECT_EQ(anonymous.get(server.url("/api/users/999999/public")).status, 404);
  EXPECT_EQ(anonymous.get(server.url("/api/users/abc/public")).status, 404);
}

TEST(PublicProfile, ABlockedOrDeletedAccountHasNoPublicProfile) {
  server_process server;
  database_probe db(server);
  organiser_api admin(server, "+15550180090");
  organiser_api reader(server, "+15550180091");
  // The role is set in the database, after the user exists. RETURNING id gives the call a value to
  // read.
  db.integer("UPDATE users SET role = 'admin' WHERE id = $1 RETURNING id", {admin.user_id()});
  struct kase {
    std::string phone;
    std::string method;
    std::string rest;  // the admin path after the user's id
    nlohmann::json body;
  };
  const kase gone[] = {
      {"+15550180092", "PATCH", "/status", {{"status", "blocked"}}},
      {"+15550180093", "DELETE", "", nullptr},
  };
  http_client anonymous;
  for (const auto& c : gone) {
    organiser_api person(server, c.phone);
    // Gives the profile a word to look for, so that its absence from the answers below means
    // something.
    ASSERT_EQ(person.patch("/api/auth/me", {{"firstName", "Gone"}}).status / 100, 2);
    const std::string path = "/api/users/" + std::to_string(person.user_id()) + "/public";
    // The profile must be open beforehand, or the 404 afterwards would prove nothing about
    // blocking or deleting.
    ASSERT_EQ(anonymous.get(server.url(path)).status, 200);
    // With an empty rest the path ends at the user's id, as the DELETE needs; the PATCH adds
    // "/status".
    const std::string admin_path = "/api/admin/users/" + std::to_string(person.user_id()) + c.rest;
    auto closed = c.method == "PATCH" ? admin.patch(admin_path, c.body) : admin.del(admin_path);
    ASSERT_EQ(closed.status, 200) << closed.body;
    SCOPED_TRACE(c.method + " " + c.rest);
    auto open = anonymous.get(server.url(path));
    EXPECT_EQ(open.status, 404) << open.body;
    EXPECT_EQ(open.body.find("Gone"), std::string::npos);
    EXPECT_EQ(reader.get(path).status, 404) << "signed in or not";
    // The wording matches that for an unknown id, so the answer does not tell that the account
    // existed.
    EXPECT_EQ(open.json().at("message"), "User " + std::to_string(person.user_id()) + " not found")
        << "the answer for an id nobody holds";
  }
}

}  // namespace
}  // namespace tavelo::testing
