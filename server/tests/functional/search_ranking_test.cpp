// Search through the real server on a small fixture: ranking (exact, prefix, accent-folded, across
// kinds and scripts, closeness, popularity), privacy, recent searches and mutual-follow suggestions.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "organiser_api.hpp"
#include "store/database.hpp"

namespace tavelo::testing {
namespace {

using namespace std::chrono_literals;

std::string id_text(std::int64_t id) { return std::to_string(id); }

// The user name is sent only when given, so that other accounts keep theirs as it is. A refusal
// throws, which ends the test at the step that failed instead of at a puzzling search result
// later.
void name(organiser_api& who, const std::string& first, const std::string& last, const std::string& user = {}) {
  nlohmann::json body = {{"firstName", first}, {"lastName", last}};
  if (!user.empty()) body["userName"] = user;
  auto saved = who.patch("/api/auth/me", body);
  if (saved.status != 200) throw std::runtime_error("name: " + saved.body);
}

// Writes the row straight into the server's database over a connection of its own, without a
// request to the server. The search must therefore find venues the running server did not insert
// itself. The media key is built from the name, so use a different name for each venue.
std::int64_t insert_venue(const server_process& server, std::int64_t owner_id, const std::string& venue,
                          const std::string& city) {
  auto db = store::open_database(server.database_url(), 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  auto conn = (*db)->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  auto row = (*conn)->query(
      "INSERT INTO venues (owner_id, name, city, media_key, created_at) VALUES ($1, $2, $3, $4, 0) RETURNING id",
      {owner_id, venue, city, "search-venue-" + venue});
  if (!row) throw std::runtime_error(describe(row.error()));
  return row->first().integer(0);
}

// The query goes into the address as it is: plain ASCII words may be passed directly, anything
// else through encode(). Any status but 200 throws, so a test that expects a refusal has to call
// get() itself.
nlohmann::json search(organiser_api& who, const std::string& encoded_query) {
  auto answer = who.get("/api/search?q=" + encoded_query);
  if (answer.status != 200) throw std::runtime_error("search " + encoded_query + ": " + answer.body);
  return answer.json().at("results");
}

// "person:Zoë Martin", "venue:Zoo Bar", "event:Jazz Night" for each result, in order.
std::vector<std::string> labels(const nlohmann::json& results) {
  std::vector<std::string> out;
  for (const auto& r : results) {
    const std::string type = r.at("type");
    // People carry two name fields while events and venues carry one, hence the two ways to build
    // a title.
    const std::string title = type == "person"
                                  ? r.at("firstName").get<std::string>() + " " + r.at("lastName").get<std::string>()
                                  : r.at("name").get<std::string>();
    out.push_back(type + ":" + title);
  }
  return out;
}

// Percent-encodes the UTF-8 bytes one at a time. "ë" is the bytes C3 AB, so "Zoë" becomes
// "Zo%C3%AB"; a space becomes %20. The loop variable is unsigned because std::isalnum is undefined
// for negative values and the shift below would otherwise give a negative index.
std::string encode(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Each test gets its own server and a newly built set of people and events, so follows, RSVPs and
// renames in one test do not alter the ranking in another.
class SearchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    caller = make("+15550140000", "Cara", "Caller");
    organiser = make("+15550140001", "Otto", "Organiser");
    zoe = make("+15550140002", "Zoë", "Martin", "zoemartin");
    make("+15550140003", "Zoe", "Martínez");
    make("+15550140004", "Martin", "Zoellner");
    make("+15550140005", "Анна", "Иванова");
    make("+15550140006", "Ζωή", "Παπαδοπούλου");
    make("+15550140007", "東京", "太郎");
    // Two people with the same name, and below two events with the same name: the text match
    // cannot separate them, so only closeness and popularity decide. Tests tell them apart by id.
    sam_far = make("+15550140008", "Sam", "Lee");
    sam_near = make("+15550140009", "Sam", "Lee");
    insert_venue(server, organiser->user_id(), "Zoo Bar", "Zürich");
    quiet_jazz = organiser->create_event("Jazz Night");
    busy_jazz = organiser->create_event("Jazz Night");
    organiser->create_event("Zoë's Gala", {{"location", "Old Town"}});
    organiser->create_event("Secret Zoe Party", {{"isPublic", false}});
    // Posted directly rather than through create_event, and expected to stay a draft: the privacy
    // test finds it for its owner only.
    auto draft =
        organiser->post("/api/events", {{"name", "Zoe Draft Night"}, {"startDate", "2030-06-01T19:00:00.000Z"}});
    if (draft.status != 201) throw std::runtime_error("draft: " + draft.body);
  }

  // Signs a user in and keeps it in `people`. The returned pointer stays good as the vector grows,
  // because only the unique_ptrs move. Tests also index `people` by the order of the calls in
  // SetUp (0 is the caller, 1 the organiser, 2 Zoë), so add new people at the end.
  organiser_api* make(const std::string& phone, const std::string& first, const std::string& last,
                      const std::string& user = {}) {
    people.push_back(std::make_unique<organiser_api>(server, phone));
    name(*people.back(), first, last, user);
    return people.back().get();
  }

  // Declared before `people`, so it is destroyed after them and outlives the users signed in to
  // it.
  server_process server;
  std::vector<std::unique_ptr<organiser_api>> people;
  organiser_api* caller = nullptr;
  organiser_api* organiser = nullptr;
  organiser_api* zoe = nullptr;
  organiser_api* sam_far = nullptr;
  organiser_api* sam_near = nullptr;
  std::int64_t quiet_jazz = 0;
  std::int64_t busy_jazz = 0;
};

TEST_F(SearchFixture, RanksExactThenPrefixThenWordsWithAccentsAndCaseFolded) {
  struct kase {
    std::string query;
    std::vector<std::string> first;  // the results that must lead, in this order
  };
  // Folded, "zoe martin" is the whole name of the first person but only a prefix of "zoe
  // martinez", which fixes their order. "mart" leads with the person whose name starts with it,
  // ahead of those with it in the last name. "zurich" matches the venue's city, "zoes gala" an
  // event name without its apostrophe, and "zoemart" the start of a user name.
  const kase cases[] = {
      {"zoe martin", {"person:Zoë Martin", "person:Zoe Martínez"}},
      {"ZOË MARTIN", {"person:Zoë Martin", "person:Zoe Martínez"}},
      {"Zoë  martín", {"person:Zoë Martin", "person:Zoe Martínez"}},
      {"mart", {"person:Martin Zoellner"}},
      {"zoo", {"venue:Zoo Bar"}},
      {"zurich", {"venue:Zoo Bar"}},
      {"zoes gala", {"event:Zoë's Gala"}},
      {"zoë's", {"event:Zoë's Gala"}},
      {"анна", {"person:Анна Иванова"}},
      {"АННА ив", {"person:Анна Иванова"}},
      {"ζωή", {"person:Ζωή Παπαδοπούλου"}},
      {"ΖΩΗ", {"person:Ζωή Παπαδοπούλου"}},
      {"東京", {"person:東京 太郎"}},
      {"zoemart", {"person:Zoë Martin"}},
  };
  for (const auto& c : cases) {
    auto got = labels(search(*caller, encode(c.query)));
    // Guards the indexing below. More results than listed are fine; only the leading ones are
    // fixed.
    ASSERT_GE(got.size(), c.first.size()) << c.query;
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(got[i], c.first[i]) << c.query << " at " << i;
  }
  // The same people, whatever the spelling of the query.
  EXPECT_EQ(labels(search(*caller, encode("zoe"))), labels(search(*caller, encode("ZOË"))));
  // Across kinds: a person, an event and a venue can share a word.
  auto zo = labels(search(*caller, "zo"));
  for (const std::string expected : {"person:Zoë Martin", "event:Zoë's Gala", "venue:Zoo Bar"}) {
    EXPECT_NE(std::ranges::find(zo, expected), zo.end()) << expected;
  }
  // A query with nothing to search for gives an empty list, not an error.
  EXPECT_TRUE(search(*caller, encode("!!")).empty());
  EXPECT_TRUE(search(*caller, "").empty());
  // Goes around search(), which would throw on the 400 expected here.
  EXPECT_EQ(caller->get("/api/search?q=" + std::string(201, 'a')).status, 400);
}

TEST_F(SearchFixture, ClosenessThenPopularityBreakTies) {
  // Follows the Sam who was created second, so the order checked below cannot come from the order
  // of creation.
  ASSERT_EQ(caller->post("/api/users/" + id_text(sam_near->user_id()) + "/follow", nullptr).status, 200);
  auto sams = search(*caller, encode("sam lee"));
  ASSERT_EQ(sams.size(), 2u);
  EXPECT_EQ(sams[0].at("id"), sam_near->user_id()) << "a followed person comes first";
  EXPECT_EQ(sams[1].at("id"), sam_far->user_id());

  // Zoë, Zoe Martínez and Martin Zoellner answer the invitation, none of whom the caller follows,
  // so only the number of RSVPs speaks for this event. Dividing by 100 accepts any success: 200
  // and 201 both give 2.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(people[static_cast<std::size_t>(2 + i)]
                      ->post("/api/events/" + id_text(busy_jazz) + "/rsvp", nlohmann::json::object())
                      .status /
                  100,
              2);
  }
  auto jazz = search(*caller, encode("jazz night"));
  ASSERT_EQ(jazz.size(), 2u);
  EXPECT_EQ(jazz[0].at("id"), busy_jazz) << "more RSVPs rank higher";
  // The counts are now one against three, so the quiet event can lead only if closeness is weighed
  // before popularity.
  ASSERT_EQ(caller->post("/api/events/" + id_text(quiet_jazz) + "/rsvp", nlohmann::json::object()).status / 100, 2);
  jazz = search(*caller, encode("jazz night"));
  EXPECT_EQ(jazz[0].at("id"), quiet_jazz) << "an event the caller attends comes first";
}

TEST_F(SearchFixture, PrivateEventsDraftsAndPhoneNumbersAreNeverFound) {
  // The digits are Zoë's number without and with its country code; a person must not be found by
  // either.
  for (const std::string query : {"secret", "draft", "5550140002", "15550140002"}) {
    EXPECT_TRUE(search(*caller, query).empty()) << query;
  }
  EXPECT_EQ(labels(search(*organiser, "secret")), std::vector<std::string>{"event:Secret Zoe Party"})
      << "the owner finds their own private event";
  auto drafts = search(*organiser, "draft");
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0].at("isMine"), true);
  // People are found by this query, so it also checks that a result does not carry the contact
  // details.
  for (const auto& r : search(*caller, "zo")) {
    EXPECT_FALSE(r.contains("phoneNumber")) << r.dump();
    EXPECT_FALSE(r.contains("email")) << r.dump();
  }
  // A renamed person is found by the new name at once, and no longer by the old one.
  name(*zoe, "Zélie", "Martin");
  // Zoe Martínez still starts with "zoe martin", so the list is not empty and has a first entry to
  // compare.
  EXPECT_TRUE(labels(search(*caller, encode("zoe martin")))[0] != "person:Zoë Martin");
  EXPECT_EQ(labels(search(*caller, encode("zelie")))[0], "person:Zélie Martin");
}

TEST_F(SearchFixture, SuggestionsOfferRecentSearchesAndMutualFollows) {
  // A fatal check inside a lambda returns from the lambda only; the test itself goes on after a
  // failed follow.
  auto follow = [&](organiser_api* who, organiser_api* whom) {
    ASSERT_EQ(who->post("/api/users/" + id_text(whom->user_id()) + "/follow", nullptr).status, 200);
  };
  organiser_api* b = people[2].get();
  organiser_api* d = people[3].get();
  organiser_api* e = people[4].get();
  organiser_api* f = people[5].get();
  // The caller follows b and d. Both of them follow e, which makes a count of 2, and only b
  // follows f, which makes 1. b also follows the caller, who must not be suggested to themselves.
  follow(caller, b);
  follow(caller, d);
  follow(b, e);
  follow(d, e);
  follow(b, f);
  follow(b, caller);

  // "Zoë" and "ZOE " fold to the same text, so three posts leave two entries.
  for (const auto& [query, display] : std::vector<std::pair<std::string, nlohmann::json>>{
           {"Zoë", "Zoë Martin"}, {"jazz", nullptr}, {"ZOE ", "Zoë Martin"}}) {
    auto recorded = caller->post("/api/search/recent", {{"query", query}, {"displayName", display}});
    ASSERT_EQ(recorded.status, 201) << recorded.body;
    // A second between the posts gives each its own time, which makes newest-first a definite
    // order.
    server.advance_clock(1s);
  }
  EXPECT_EQ(caller->post("/api/search/recent", {{"query", "  "}}).status, 400);
  EXPECT_EQ(caller->post("/api/search/recent", nlohmann::json::object()).status, 400);

  auto answer = caller->get("/api/search/suggestions");
  ASSERT_EQ(answer.status, 200) << answer.body;
  auto s = answer.json();
  const auto& recent = s.at("recentSearches");
  ASSERT_EQ(recent.size(), 2u) << "the same folded text is one entry: " << recent.dump();
  // The repeated search moved to the top and took the newest spelling, trailing space included.
  EXPECT_EQ(recent[0].at("query"), "ZOE ");
  EXPECT_EQ(recent[0].at("displayName"), "Zoë Martin");
  EXPECT_EQ(recent[1].at("query"), "jazz");
  EXPECT_TRUE(recent[1].at("displayName").is_null());

  const auto& mutual = s.at("mutualFollowSuggestions");
  ASSERT_EQ(mutual.size(), 2u) << mutual.dump();
  EXPECT_EQ(mutual[0].at("id"), e->user_id());
  EXPECT_EQ(mutual[0].at("mutualCount"), 2);
  EXPECT_EQ(mutual[1].at("id"), f->user_id());
  EXPECT_EQ(mutual[1].at("mutualCount"), 1);
  EXPECT_TRUE(organiser->get("/api/search/suggestions").json().at("recentSearches").empty())
      << "recent searches are the caller's own";
}

}  // namespace
}  // namespace tavelo::testing
