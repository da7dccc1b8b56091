// Events, RSVPs, attendees and who may see them.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "organiser_api.hpp"

namespace tavelo::testing {
namespace {

// The rest may carry a query as well as a sub-path, as in path(7, "/attendees?page=2").
std::string path(std::int64_t id, const std::string& rest = {}) { return "/api/events/" + std::to_string(id) + rest; }

// Uses two events of one owner, a draft and a published one. The draft must look missing
// altogether, while the published one can be read by others but neither changed nor opened to its
// attendees and figures.
TEST(Events, AnotherOrganiserGetsNotFoundOnEveryEventPath) {
  server_process server;
  organiser_api owner(server, "+15550108000");
  organiser_api other(server, "+15550108001");
  // No status is sent, so the event starts as a draft.
  auto draft = owner.post("/api/events", {{"name", "Private draft"}, {"startDate", "2030-01-01T20:00:00Z"}}).json();
  const std::int64_t id = draft.at("id");
  const std::int64_t published = owner.create_event("Public night");

  struct kase {
    std::string method, path;
    nlohmann::json body;
  };
  // The rows with published matter most: its page answers 200 to the same user further down, so
  // the 404 there comes from the rule for that path and not from the event being hidden.
  const kase cases[] = {
      {"GET", path(id), nullptr},
      {"PATCH", path(id), {{"name", "Taken over"}}},
      {"PATCH", path(published), {{"status", "cancelled"}}},
      {"GET", path(published, "/attendees"), nullptr},
      {"POST", path(published, "/check-ins"), {{"attendeeId", 1}}},
      {"POST", path(id, "/rsvp"), nlohmann::json::object()},
      {"GET", "/api/analytics/events/" + std::to_string(published) + "/timeseries?range=1M", nullptr},
      {"GET", "/api/analytics/events/" + std::to_string(published) + "/revenue/timeseries?range=1M", nullptr},
      {"GET", "/api/analytics/events/" + std::to_string(published) + "/marketing/stats", nullptr},
      {"GET", "/api/analytics/events/" + std::to_string(id) + "/marketing/stats", nullptr},
  };
  for (const auto& c : cases) {
    // Any method other than GET and PATCH is sent as a POST, and the body of a GET row is ignored.
    // A new kind of row needs a branch here.
    auto answer = c.method == "GET"     ? other.get(c.path)
                  : c.method == "PATCH" ? other.patch(c.path, c.body)
                                        : other.post(c.path, c.body);
    EXPECT_EQ(answer.status, 404) << c.method << " " << c.path << " -> " << answer.body;
    // The same answer as for an event that does not exist at all.
    auto missing = other.get("/api/events/999999");
    EXPECT_EQ(missing.status, 404);
  }
  // A 404 alone would not prove that the refused PATCH changed nothing, so the name is read back
  // through the owner.
  EXPECT_EQ(owner.get(path(id)).json().at("name"), "Private draft") << "the draft is untouched";

  // A published public event is readable by anybody signed in, with their own registration flag.
  auto seen = other.get(path(published));
  ASSERT_EQ(seen.status, 200) << seen.body;
  // The flag is about the reader: the other organiser has not joined, so it is false.
  EXPECT_EQ(seen.json().at("isUserRegistered"), false);
  auto listed = other.get("/api/events?ownerId=" + std::to_string(owner.user_id()) + "&limit=100").json().at("events");
  // Stops here on a wrong size, because the next line takes the first entry.
  ASSERT_EQ(listed.size(), 1u) << "only the public event shows to others";
  EXPECT_EQ(listed[0].at("id"), published);
  // The owner's own lists include the draft, hence 2 where others see 1.
  EXPECT_EQ(owner.get("/api/events?myEvents=true&limit=100").json().at("events").size(), 2u);
  EXPECT_EQ(owner.get("/api/events/my-events").json().at("events").size(), 2u);
}

// First sends bodies that must each be refused without leaving an event behind, then one full body
// that must pass, and checks how its values come back, how edits are validated and that its flyer
// can be fetched.
TEST(Events, CreateValidatesItsFields) {
  server_process server;
  organiser_api owner(server, "+15550108010");
  struct kase {
    nlohmann::json body;
    // Only a part of the message is compared, enough to show that the refusal is about the
    // intended field and not about another one.
    const char* message_part;
  };
  const nlohmann::json start = "2030-05-01T20:00:00.000Z";
  // Several rows sit just past a limit: 30 February does not exist, the end is one millisecond
  // before the start, and the name has 121 characters where 120 are allowed.
  const kase cases[] = {
      {{{"startDate", start}}, "'name' is required"},
      {{{"name", "   "}, {"startDate", start}}, "'name' must not be empty"},
      {{{"name", "Gig"}}, "'startDate' is required"},
      {{{"name", "Gig"}, {"startDate", "next friday"}}, "ISO 8601"},
      {{{"name", "Gig"}, {"startDate", "2030-02-30T20:00:00Z"}}, "ISO 8601"},
      {{{"name", "Gig"}, {"startDate", start}, {"endDate", "2030-05-01T19:59:59.999Z"}}, "end must not be before"},
      {{{"name", "Gig"}, {"startDate", start}, {"maxCapacity", -1}}, "'maxCapacity'"},
      {{{"name", "Gig"}, {"startDate", start}, {"maxCapacity", 1.5}}, "'maxCapacity'"},
      {{{"name", "Gig"}, {"startDate", start}, {"doorCoverPriceCents", -100}}, "'doorCoverPriceCents'"},
      {{{"name", "Gig"}, {"startDate", start}, {"isPaid", "yes"}}, "'isPaid'"},
      {{{"name", "Gig"}, {"startDate", start}, {"venueId", 12345}}, "'venueId'"},
      {{{"name", std::string(121, 'n')}, {"startDate", start}}, "120 characters"},
  };
  for (const auto& c : cases) {
    auto answer = owner.post("/api/events", c.body);
    EXPECT_EQ(answer.status, 400) << c.body.dump();
    // The status alone could come from any faulty field, so the message has to name the expected
    // one.
    EXPECT_NE(answer.message().find(c.message_part), std::string::npos) << c.body.dump() << " -> " << answer.body;
  }
  EXPECT_EQ(owner.get("/api/events?myEvents=true").json().at("events").size(), 0u) << "nothing was created";

  // The wizard's full body, with a leading blank kept and an offset date read as the same instant.
  auto created = owner.post("/api/events", {{"name", " Rooftop"},
                                            {"description", "Sunset"},
                                            {"startDate", "2030-05-01T21:00:00+02:00"},
                                            {"endDate", start},
                                            {"location", "Roof"},
                                            {"isPublic", true},
                                            {"isPaid", true},
                                            {"maxCapacity", 250},
                                            {"doorCoverPriceCents", 1235}});
  // The start, 21:00 at +02:00, is 19:00 UTC, an hour before the end at 20:00 UTC. Were the offset
  // ignored, the start would fall after the end and this would be refused.
  ASSERT_EQ(created.status, 201) << created.body;
  auto e = created.json();
  // Blanks alone are refused as empty, as in the rows above, but a name that has other text is
  // stored untrimmed.
  EXPECT_EQ(e.at("name"), " Rooftop");
  // Dates come back in UTC with milliseconds, whatever offset they were sent with.
  EXPECT_EQ(e.at("startDate"), "2030-05-01T19:00:00.000Z");
  EXPECT_EQ(e.at("status"), "draft");
  EXPECT_EQ(e.at("doorCoverPriceCents"), 1235);
  // The address must be absolute, since it is fetched below exactly as given.
  EXPECT_TRUE(e.at("flyer").at("url").get<std::string>().starts_with("http://127.0.0.1:"));
  auto published = owner.patch(path(e.at("id")), {{"status", "published"}});
  EXPECT_EQ(published.json().at("status"), "published");
  // A word that is no status at all is a bad request, 400.
  EXPECT_EQ(owner.patch(path(e.at("id")), {{"status", "archived"}}).status, 400);
  // Only the end is sent, so it must be checked against the stored start: 18:00 UTC lies before
  // 19:00 UTC.
  EXPECT_EQ(owner.patch(path(e.at("id")), {{"endDate", "2030-05-01T18:00:00Z"}}).status, 400)
      << "an edit may not put the end before the start";

  // The generated flyer is served by the server itself, to image tags without a token.
  http_client anonymous;
  auto flyer = anonymous.get(e.at("flyer").at("url").get<std::string>());
  EXPECT_EQ(flyer.status, 200);
  EXPECT_EQ(flyer.headers["content-type"], "image/svg+xml");
  // The flyer carries the event's name as text, which shows that it was made for this event.
  EXPECT_NE(flyer.body.find("Rooftop"), std::string::npos);
}

TEST(Events, RsvpIsIdempotentPerUser) {
  server_process server;
  organiser_api owner(server, "+15550108020");
  organiser_api guest(server, "+15550108021");
  // With room for one, the guest's first RSVP fills the event, and everything after it runs
  // against a full one.
  const auto id = owner.create_event("Jazz", {{"maxCapacity", 1}});

  auto first = guest.post(path(id, "/rsvp"), nullptr);
  EXPECT_EQ(first.status, 201) << first.body;
  // 200 instead of 201 tells a repeat from a first RSVP. The event is already full here, so the
  // existing registration has to count before the capacity does, or the guest would get 409.
  auto again = guest.post(path(id, "/rsvp"), nullptr);
  EXPECT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.json().at("attendee").at("id"), first.json().at("attendee").at("id"));
  // Asking for the waitlist after signing up does not move the guest there.
  auto waitlist = guest.post(path(id, "/rsvp"), {{"status", "requested"}});
  EXPECT_EQ(waitlist.json().at("attendee").at("status"), "signed_up") << "the first answer stands";

  EXPECT_EQ(guest.get(path(id)).json().at("isUserRegistered"), true);
  // Three requests from one guest still make one attendee.
  EXPECT_EQ(guest.get(path(id)).json().at("attendeeCount"), 1);
  auto stats = owner.get("/api/analytics/events/" + std::to_string(id) + "/marketing/stats").json();
  EXPECT_EQ(stats.at("totalRSVPs"), 1);
  auto page = owner.get(path(id, "/attendees")).json();
  EXPECT_EQ(page.at("total"), 1);
  EXPECT_EQ(page.at("statistics").at("signedUpAttendees"), 1);

  // Full: a plain RSVP is refused, a waitlist request is taken.
  EXPECT_EQ(owner.post(path(id, "/rsvp"), nullptr).status, 409);
  auto requested = owner.post(path(id, "/rsvp"), {{"status", "requested"}});
  EXPECT_EQ(requested.status, 201) << requested.body;
  EXPECT_EQ(requested.json().at("attendee").at("status"), "requested");
  // The guest is already registered, yet an unknown status is still refused and not answered with
  // the existing registration.
  EXPECT_EQ(guest.post(path(id, "/rsvp"), {{"status", "maybe"}}).status, 400);
}

TEST(Events, AttendeePagingSearchFilterAndCheckIn) {
  server_process server;
  organiser_api owner(server, "+15550108030");
  const auto id = owner.create_event("Big night");
  // 31 guests: one more than a page. Sign-in codes are limited per address and hour, so the clock
  // moves on between batches.
  constexpr int guests = 31;
  // The clock moves at i = 15 and i = 30, which splits the 31 guests into batches of 15, 15 and 1.
  constexpr int sign_ins_per_hour = 15;
  std::vector<std::int64_t> attendee_ids;
  for (int i = 0; i < guests; ++i) {
    if (i > 0 && i % sign_ins_per_hour == 0) server.advance_clock(std::chrono::hours(1));
    http_client client;
    // Each guest signs in with a number of its own, from +15550111000 to +15550111030, and so
    // joins as a separate user.
    auto guest = sign_in(server, client, "+1555011" + std::to_string(1000 + i));
    // Odd guests are called Ada and even ones Grace. From 0 to 30 that gives 15 Adas and 16
    // Graces, the numbers the searches below rely on.
    auto named = client.send("PUT", server.url("/api/users/profile"),
                             nlohmann::json{{"firstName", i % 2 ? "Ada" : "Grace"},
                                            {"lastName", "Guest" + std::to_string(i)},
                                            {"userName", "guest_" + std::to_string(i)}}
                                 .dump(),
                             {"Content-Type: application/json", "Authorization: Bearer " + guest.access_token});
    ASSERT_EQ(named.status, 200) << named.body;
    auto joined = client.post_json(server.url(path(id, "/rsvp")), nullptr, guest.access_token);
    ASSERT_EQ(joined.status, 201) << joined.body;
    // Ids are kept in joining order, so attendee_ids[3] is guest 3 and the last one is the newest.
    attendee_ids.push_back(joined.json().at("attendee").at("id"));
  }
  // The clock has moved on two hours since the owner signed in, so its session is renewed before
  // the requests below.
  owner.renew();

  auto first = owner.get(path(id, "/attendees?page=1&limit=30")).json();
  auto second = owner.get(path(id, "/attendees?page=2&limit=30")).json();
  EXPECT_EQ(first.at("total"), guests);
  // With 30 to a page, 31 guests fill the first and leave one for the second, so hasNext is
  // checked both ways.
  EXPECT_EQ(first.at("attendees").size(), 30u);
  EXPECT_TRUE(first.at("hasNext"));
  EXPECT_EQ(second.at("attendees").size(), 1u);
  EXPECT_FALSE(second.at("hasNext"));
  // The pages hold 30 and 1 rows. 31 different ids among them leave no room for a guest shown
  // twice or left out.
  std::set<std::int64_t> seen;
  for (const auto& page : {first, second}) {
    for (const auto& a : page.at("attendees")) seen.insert(a.at("id").get<std::int64_t>());
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(guests)) << "the pages neither overlap nor skip";
  EXPECT_EQ(first.at("attendees")[0].at("id"), attendee_ids.back()) << "newest first";

  // Search over names and user names: "ada" finds the 15 odd guests, "guest_1" guest_1 and 10 to 19.
  auto ada = owner.get(path(id, "/attendees?search=ADA")).json();
  // The search is sent in capitals and still finds the 15 guests stored as "Ada".
  EXPECT_EQ(ada.at("total"), 15);
  for (const auto& a : ada.at("attendees")) EXPECT_EQ(a.at("firstName"), "Ada");
  EXPECT_EQ(owner.get(path(id, "/attendees?search=guest_1")).json().at("total"), 11);
  // "+" is a blank: first and last name read as one text (guest 30 is a Grace).
  EXPECT_EQ(owner.get(path(id, "/attendees?search=ada+guest3")).json().at("total"), 1);
  EXPECT_EQ(owner.get(path(id, "/attendees?search=%25")).json().at("total"), 0) << "wildcards are matched literally";

  // Check-in: status, time, statistics and the status filter follow; a second check-in changes nothing.
  auto checked = owner.post(path(id, "/check-ins"), {{"attendeeId", attendee_ids[3]}});
  ASSERT_EQ(checked.status, 200) << checked.body;
  EXPECT_EQ(checked.json().at("status"), "checked_in");
  EXPECT_FALSE(checked.json().at("checkedInAt").is_null());
  // Scanning the same guest again is answered with 200, not as an error.
  EXPECT_EQ(owner.post(path(id, "/check-ins"), {{"attendeeId", attendee_ids[3]}}).status, 200);
  EXPECT_EQ(owner.post(path(id, "/check-ins"), {{"attendeeId", 999999}}).status, 404);
  auto filtered = owner.get(path(id, "/attendees?page=1&limit=30&status=checked_in")).json();
  EXPECT_EQ(filtered.at("total"), 1);
  ASSERT_EQ(filtered.at("attendees").size(), 1u);
  EXPECT_EQ(filtered.at("attendees")[0].at("id"), attendee_ids[3]);
  // The statistics describe the whole event even when the list is filtered: total is 1, while
  // totalAttendees stays 31 and signedUpAttendees falls to 30, because a checked-in guest no
  // longer counts as signed up.
  EXPECT_EQ(filtered.at("statistics").at("checkedInAttendees"), 1);
  EXPECT_EQ(filtered.at("statistics").at("signedUpAttendees"), guests - 1);
  EXPECT_EQ(filtered.at("statistics").at("totalAttendees"), guests);
  // Status and search must both hold: the only guest checked in is an Ada, so "grace" finds
  // nobody.
  EXPECT_EQ(owner.get(path(id, "/attendees?status=checked_in&search=grace")).json().at("total"), 0);
  // The same guest was checked in twice, but the count is 1.
  EXPECT_EQ(owner.get("/api/analytics/events/" + std::to_string(id) + "/marketing/stats").json().at("totalCheckIns"),
            1);
  // An unknown filter or a page size of zero is refused, so a mistyped query does not pass for an
  // empty list.
  EXPECT_EQ(owner.get(path(id, "/attendees?status=bogus")).status, 400);
  EXPECT_EQ(owner.get(path(id, "/attendees?limit=0")).status, 400);

  // Everyone who joined is a contact of the organiser.
  auto contacts = owner.get("/api/owner-contacts?page=2&limit=20").json();
  EXPECT_EQ(contacts.at("total"), guests);
  // At 20 to a page, the second page holds the remaining 11 of 31.
  EXPECT_EQ(contacts.at("contacts").size(), 11u);
  EXPECT_FALSE(contacts.at("hasNext"));
  EXPECT_EQ(contacts.at("contacts")[0].at("eventCount"), 1);
  EXPECT_EQ(owner.get("/api/owner-contacts?search=guest_30").json().at("total"), 1);
}

// The search reads an index kept by the database; what it finds must be what the words say, the
// same on both databases: a substring of first name, last name or user name, letters A-Z matched
// without regard to case, any other character (wildcards and accented letters too) as it is.
TEST(Events, AttendeeSearchMeansTheSameSubstringOnEitherDatabase) {
  server_process server;
  organiser_api owner(server, "+15550108040");
  const auto id = owner.create_event("Literal night");
  // One guest's searchable text; the user name also identifies the guest in the expected results.
  struct guest {
    const char* first;
    const char* last;
    const char* user_name;
  };
  // Some guests differ just where a wildcard would blur them: as a pattern, "under_" would also
  // match "Underscore", and "red%" would also match "Hundreds".
  const guest guests[] = {
      {"Zoë", "Émile", "zoe_e"},          {"Under_score", "Hundred%", "us_1"}, {"Back\\slash", "Quote\"s", "bs_2"},
      {"Underscore", "Hundreds", "usx1"}, {"Renamed", "Later", "rn_3"},
  };
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < std::size(guests); ++i) {
    http_client client;
    // The numbers end in 41 to 45, just after the owner's 40, so each guest is a separate account.
    auto me = sign_in(server, client, "+155501080" + std::to_string(41 + i));
    auto named = client.send(
        "PUT", server.url("/api/users/profile"),
        nlohmann::json{{"firstName", guests[i].first}, {"lastName", guests[i].last}, {"userName", guests[i].user_name}}
            .dump(),
        {"Content-Type: application/json", "Authorization: Bearer " + me.access_token});
    ASSERT_EQ(named.status, 200) << named.body;
    ASSERT_EQ(client.post_json(server.url(path(id, "/rsvp")), nullptr, me.access_token).status, 201);
    // Tokens keep the order of the guests, so tokens[4] belongs to "Renamed", who is renamed
    // below.
    tokens.push_back(me.access_token);
  }
  // A rename reaches the index: the old text is no longer found, the new one is.
  http_client renamer;
  // The rename comes after the guest has joined, so an index filled only on joining would miss it.
  // Last name and user name are sent again with their old values.
  auto renamed =
      renamer.send("PUT", server.url("/api/users/profile"),
                   nlohmann::json{{"firstName", "Margaux"}, {"lastName", "Later"}, {"userName", "rn_3"}}.dump(),
                   {"Content-Type: application/json", "Authorization: Bearer " + tokens[4]});
  ASSERT_EQ(renamed.status, 200) << renamed.body;

  struct kase {
    std::string search;  // as sent in the query string
    // The order counts: attendees come newest first, so "UNDER" gives usx1, the fourth to join,
    // before us_1, the second.
    std::vector<std::string> user_names;
  };
  // Searches are already percent-encoded and go into the address unchanged. "e%22s+b" is read as
  // e"s b, which is found in the last name Quote"s followed by a blank and the user name bs_2.
  const kase cases[] = {
      {"UNDER", {"usx1", "us_1"}},
      {"under_", {"us_1"}},  // "_" is a letter here, not "any one character"
      {"red%25", {"us_1"}},  // so is "%"
      {"%25", {"us_1"}},
      {"k%5Cs", {"bs_2"}},    // and "\"
      {"e%22s+b", {"bs_2"}},  // '"' spans the last name and the user name
      {"ZO%C3%8B", {}},       // letters beyond A-Z keep their case
      {"zo%C3%AB", {"zoe_e"}},
      {"%C3%A9mile", {}},
      {"%C3%89mile", {"zoe_e"}},
      {"e_", {"zoe_e"}},        // two characters: fewer than one trigram
      {"x", {"rn_3", "usx1"}},  // "Margaux", after the rename
      {"renamed", {}},
      {"margaux+later", {"rn_3"}},
      {"nobody", {}},
  };
  for (const auto& c : cases) {
    auto page = owner.get(path(id, "/attendees?limit=100&search=" + c.search)).json();
    std::vector<std::string> found;
    for (const auto& a : page.at("attendees")) found.push_back(a.at("userName"));
    // Compares whole lists, so a missing guest, an extra one and a wrong order each fail.
    EXPECT_EQ(found, c.user_names) << "search=" << c.search;
    // The total is checked besides the list, so that the count follows the same matching rule as
    // the rows.
    EXPECT_EQ(page.at("total"), c.user_names.size()) << "search=" << c.search;
  }
  // With a status filter the same search counts only that status.
  auto checked =
      owner.post(path(id, "/check-ins"),
                 {{"attendeeId", owner.get(path(id, "/attendees?search=usx1")).json().at("attendees")[0].at("id")}});
  ASSERT_EQ(checked.status, 200) << checked.body;
  // "under" finds two guests. usx1 is now checked in and us_1 is still signed up, so each filter
  // leaves one.
  EXPECT_EQ(owner.get(path(id, "/attendees?search=under&status=checked_in")).json().at("total"), 1);
  EXPECT_EQ(owner.get(path(id, "/attendees?search=under&status=signed_up")).json().at("total"), 1);
}

}  // namespace
}  // namespace tavelo::testing
