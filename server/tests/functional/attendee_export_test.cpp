// The guest list and the contact list as CSV through the real server: what a spreadsheet would
// read from them, the lists' filters, a long list sent in pieces, and the one-time download address.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>

#include "organiser_api.hpp"
#include "store/database.hpp"

namespace tavelo::testing {
namespace {

// lines_of checks for these three bytes and then cuts exactly this many off, so the first line it
// returns is the header row itself.
constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";

// Writes guests straight into the database, as sign-ups over many weeks would have.
class guest_writer {
 public:
  // Opens a connection of its own to the database the running server uses, so the server has to be
  // started before the writer is built.
  explicit guest_writer(const server_process& server) {
    auto db = store::open_database(server.database_url(), 1);
    if (!db) throw std::runtime_error(describe(db.error()));
    db_ = std::move(*db);
  }

  // joined_at is in milliseconds since the epoch; the default falls in November 2023. A test that
  // checks order must set it, since guests left at the default all tie.
  struct guest {
    std::string first_name;
    std::string last_name;
    std::string status = "confirmed";
    std::int64_t joined_at = 1'700'000'000'000;
  };

  // Each guest takes three writes: the person, the attendee row pointing at that person's new id,
  // and the counter for that status. All guests of a call share one transaction, and commit comes
  // after the last of them, so a throw halfway never reaches it.
  void add(std::int64_t event_id, const std::vector<guest>& guests) {
    auto conn = db_->acquire();
    if (!conn) throw std::runtime_error(describe(conn.error()));
    auto tx = store::transaction::begin(**conn);
    if (!tx) throw std::runtime_error(describe(tx.error()));
    for (const auto& g : guests) {
      const std::string phone = "+1555016" + std::to_string(1'000'000 + next_phone_++).substr(1);
      auto user = (*conn)->query(
          "INSERT INTO users (phone_number, first_name, last_name, email, created_at, updated_at)"
          " VALUES ($1, $2, $3, $4, 0, 0) RETURNING id",
          {phone, g.first_name, g.last_name, "guest" + std::to_string(next_phone_) + "@example.com"});
      if (!user) throw std::runtime_error(describe(user.error()));
      // The empty tag list is why the expected rows have nothing between the commas of the Tags
      // column.
      run(**conn, "INSERT INTO attendees (event_id, user_id, status, tags, created_at) VALUES ($1, $2, $3, '[]', $4)",
          {event_id, user->first().integer(0), g.status, g.joined_at});
      // The first guest of a status creates its counter at 1 and later ones add 1, so 867
      // checked-in guests leave one row holding 867. The counter is stored apart from the attendee
      // rows, so it has to be raised in the same transaction.
      run(**conn,
          "INSERT INTO attendee_status_counts (event_id, status, attendees) VALUES ($1, $2, 1)"
          " ON CONFLICT (event_id, status) DO UPDATE SET attendees = attendee_status_counts.attendees + 1",
          {event_id, g.status});
    }
    if (auto done = tx->commit(); !done) throw std::runtime_error(describe(done.error()));
  }

 private:
  // For statements whose rows nobody needs. Throwing on failure takes add out before its commit.
  static void run(store::connection& conn, std::string_view sql, std::initializer_list<store::value> params) {
    if (auto done = conn.query(sql, params); !done) throw std::runtime_error(describe(done.error()));
  }

  std::unique_ptr<store::database> db_;
  // Runs on across add calls, so one writer never repeats a number between them. A second writer
  // on the same database would start again from 0 and produce the same phones and emails.
  int next_phone_ = 0;
};

// The two halves of an export: the JSON answer with url, fileName and rows, and the answer to
// downloading that url.
struct export_answer {
  nlohmann::json ticket;
  http_answer file;
};

// Asks for the export as the given person, then downloads with a fresh client that has not signed
// in, so the address alone must be enough. A refused request throws, so tests of refusals post
// directly instead. The download's status is left for the caller to check, and the address has
// been used up by the time this returns.
export_answer export_list(organiser_api& who, std::int64_t event_id, const nlohmann::json& filters) {
  auto asked = who.post("/api/events/" + std::to_string(event_id) + "/attendees/export", filters);
  if (asked.status != 200) throw std::runtime_error("export: " + asked.body);
  http_client plain;
  return {asked.json(), plain.get(asked.json().at("url").get<std::string>())};
}

// The file's lines after the UTF-8 mark, split at CRLF (a line break inside quotes is a bare LF).
std::vector<std::string> lines_of(const std::string& body) {
  if (!body.starts_with(utf8_mark)) throw std::runtime_error("no UTF-8 mark");
  std::vector<std::string> lines;
  std::string_view rest = std::string_view(body).substr(utf8_mark.size());
  // Every line must end in CRLF, the last one included: "a\r\nb\r\n" gives two lines with no empty
  // third, while "a\r\nb" throws.
  while (!rest.empty()) {
    auto end = rest.find("\r\n");
    if (end == std::string_view::npos) throw std::runtime_error("a line without CRLF");
    lines.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 2);
  }
  return lines;
}

// Each case pairs a stored first name with the exact cell expected for it. A comma, quote or line
// break puts the cell in quotes, with inner quotes doubled; a leading =, +, - , @ or tab also gets
// an apostrophe in front, so it is read as text and not as a formula. Plain and accented names
// stay bare.
TEST(AttendeeExport, CellsReadAsTextInASpreadsheetAndOnlyTheOwnerGetsContactColumns) {
  server_process server;
  organiser_api owner(server, "+15550160000");
  const auto id = owner.create_event("Spring Gala / VIP");
  guest_writer guests(server);
  // One guest per case, each joined a minute after the one before, so the file lists them in reverse.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Plain", "Plain"},
      {"Smith, Jr.", "\"Smith, Jr.\""},
      {"Say \"hi\"", "\"Say \"\"hi\"\"\""},
      {"Two\nlines", "\"Two\nlines\""},
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+SUM(1)", "\"'+SUM(1)\""},
      {"-2+3", "\"'-2+3\""},
      {"@cmd", "\"'@cmd\""},
      {"\tTab", "\"'\tTab\""},
      {"Zoë", "Zoë"},
  };
  std::vector<guest_writer::guest> rows;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    rows.push_back({cases[i].first, "Guest", "confirmed", 1'700'000'000'000 + static_cast<std::int64_t>(i) * 60'000});
  }
  guests.add(id, rows);

  auto got = export_list(owner, id, nlohmann::json::object());
  ASSERT_EQ(got.file.status, 200) << got.file.body;
  EXPECT_EQ(got.file.headers["content-type"], "text/csv; charset=utf-8");
  // Derived from the event's title: lower case, with the whole " / " turned into a single hyphen.
  EXPECT_EQ(got.ticket.at("fileName"), "spring-gala-vip-attendees.csv");
  EXPECT_NE(got.file.headers["content-disposition"].find("spring-gala-vip-attendees.csv"), std::string::npos);
  EXPECT_EQ(got.ticket.at("rows"), cases.size());
  auto lines = lines_of(got.file.body);
  ASSERT_EQ(lines.size(), cases.size() + 1);
  EXPECT_EQ(lines[0], "First name,Last name,Username,Status,Tags,Registered (UTC),Checked in (UTC),Phone,Email");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // With ten cases, the oldest, case 0, is on lines[10] and the newest, case 9, on lines[1];
    // lines[0] is the header. The size check above keeps this index in range.
    const auto& line = lines[cases.size() - i];
    EXPECT_TRUE(line.starts_with(cases[i].second + ",Guest,,confirmed,,")) << line;
    // Phone numbers start with "+": they too are kept as text.
    EXPECT_NE(line.find(",\"'+1555016"), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with("@example.com")) << line;
  }

  // A team member reads the list but not the owner's contact details.
  organiser_api helper(server, "+15550160001");
  auto roles = owner.get("/api/events/" + std::to_string(id) + "/team/roles").json();
  std::int64_t door_staff = 0;
  // Role ids come from the server, so the role is found by its name.
  for (const auto& role : roles) {
    if (role.at("name") == "Door staff") door_staff = role.at("id").get<std::int64_t>();
  }
  auto invited = owner.post("/api/events/" + std::to_string(id) + "/team/invite-user",
                            {{"userId", helper.user_id()}, {"roleId", door_staff}});
  ASSERT_EQ(invited.status, 201) << invited.body;
  auto invitation = invited.json().at("id").get<std::int64_t>();
  // The helper has to accept before exporting, since export_list throws on any answer but 200.
  ASSERT_EQ(helper.post("/api/team/invitations/" + std::to_string(invitation) + "/accept", nullptr).status, 200);
  auto theirs = export_list(helper, id, nlohmann::json::object());
  ASSERT_EQ(theirs.file.status, 200) << theirs.file.body;
  auto their_lines = lines_of(theirs.file.body);
  EXPECT_EQ(their_lines[0], "First name,Last name,Username,Status,Tags,Registered (UTC),Checked in (UTC)");
  EXPECT_EQ(their_lines.size(), lines.size());
  // Every guest written above has an example.com address, so finding the domain in a row would
  // mean that contact details had leaked into it.
  EXPECT_EQ(their_lines[1].find("example.com"), std::string::npos);
}

// Integer division gives seven guests in a row the same join time: 0 to 6 share one second, 7 to
// 13 the next. Every fifth guest is a Runner and every third is checked in, so the two filters
// overlap without matching.
TEST(AttendeeExport, ALongListArrivesWholeInOrderWithTheListsFilters) {
  server_process server;
  organiser_api owner(server, "+15550160100");
  const auto id = owner.create_event("Marathon");
  guest_writer guests(server);
  // Several pieces' worth, with many guests sharing a join time so that pieces end inside a tie.
  constexpr int total = 2'600;
  std::vector<guest_writer::guest> rows;
  for (int i = 0; i < total; ++i) {
    rows.push_back({(i % 5 == 0 ? "Runner" : "Walker") + std::to_string(i), "Guest",
                    i % 3 == 0 ? "checked_in" : "confirmed", 1'700'000'000'000 + (i / 7) * 1000});
  }
  guests.add(id, rows);

  struct filter_case {
    nlohmann::json filters;
    int expected;
  };
  // Exact only because total is a multiple of 5: 2,600 gives 520. Another total would need
  // rounding up, as guest 0 is a runner too.
  const int runners = total / 5;
  int checked_in = 0, checked_in_runners = 0;
  for (int i = 0; i < total; ++i) {
    // Each condition adds 0 or 1. The loop ends at 867 checked in and 174 checked-in runners, the
    // multiples of 15 below 2,600.
    checked_in += i % 3 == 0;
    checked_in_runners += i % 3 == 0 && i % 5 == 0;
  }
  // The search ignores case, and a status of "all" with an empty search has to give the same count
  // as no filters.
  for (const auto& c : std::vector<filter_case>{{nlohmann::json::object(), total},
                                                {{{"status", "checked_in"}}, checked_in},
                                                {{{"search", "runner"}}, runners},
                                                {{{"search", "RUNNER"}, {"status", "checked_in"}}, checked_in_runners},
                                                {{{"status", "all"}, {"search", ""}}, total}}) {
    auto got = export_list(owner, id, c.filters);
    ASSERT_EQ(got.file.status, 200) << c.filters.dump();
    EXPECT_EQ(got.ticket.at("rows"), c.expected) << c.filters.dump();
    auto lines = lines_of(got.file.body);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.expected) + 1) << c.filters.dump();
    std::set<std::string> names;
    // Times are compared as text, and "9999" sorts after any that begins with a present-day year,
    // so the first row passes. Equal neighbours are allowed because guests share join times.
    std::string previous_joined = "9999";
    for (std::size_t i = 1; i < lines.size(); ++i) {
      // Splitting at bare commas works because these names and the cells up to the join time need
      // no quoting. Names with commas or quotes would shift the columns.
      std::istringstream cells(lines[i]);
      std::string name, last, user, status, tags, joined;
      std::getline(cells, name, ',');
      std::getline(cells, last, ',');
      std::getline(cells, user, ',');
      std::getline(cells, status, ',');
      std::getline(cells, tags, ',');
      std::getline(cells, joined, ',');
      // Together with the line count, distinct names show that no guest was repeated or dropped
      // where one piece ends and the next begins.
      EXPECT_TRUE(names.insert(name).second) << "sent twice: " << name;
      EXPECT_LE(joined, previous_joined) << "newest first";
      previous_joined = joined;
      // The contains check must come first: the filters are const here, and reading a missing key
      // with [] on a const JSON object is undefined.
      if (c.filters.contains("status") && c.filters["status"] != "all") {
        EXPECT_EQ(status, c.filters["status"]);
      }
      if (c.filters.value("search", "") != "") {
        EXPECT_TRUE(name.starts_with("Runner")) << name;
      }
    }
  }
}

// The order of the downloads matters. The wrong attempts come first and must not use up the
// ticket, since the right address still has to answer 200 after them; only then does a repeat give
// 410.
TEST(AttendeeExport, TheDownloadAddressWorksOnceForSomebodyWhoMayStillReadTheList) {
  server_process server;
  organiser_api owner(server, "+15550160200");
  organiser_api stranger(server, "+15550160201");
  const auto id = owner.create_event("Quiet night", {{"isPublic", false}});
  const std::string ask = "/api/events/" + std::to_string(id) + "/attendees/export";

  EXPECT_EQ(stranger.post(ask, nlohmann::json::object()).status, 404);
  // Three refused filters: a status that does not exist, a search that is not text, and a search
  // of 101 characters.
  for (const auto& bad : {nlohmann::json{{"status", "nobody"}}, nlohmann::json{{"search", 5}},
                          nlohmann::json{{"search", std::string(101, 'a')}}}) {
    auto refused = owner.post(ask, bad);
    EXPECT_EQ(refused.status, 400) << bad.dump();
  }

  auto asked = owner.post(ask, nlohmann::json::object());
  ASSERT_EQ(asked.status, 200) << asked.body;
  const std::string url = asked.json().at("url");
  const std::string without_token = url.substr(0, url.find('?'));
  http_client plain;
  EXPECT_EQ(plain.get(without_token).status, 401);
  EXPECT_EQ(plain.get(without_token + "?token=forged").status, 403);
  std::string unknown = without_token;
  // Changes the last character of the ticket id to one that surely differs: a final 7 becomes 0,
  // and a final 0 becomes 1.
  unknown.back() = unknown.back() == '0' ? '1' : '0';
  EXPECT_EQ(plain.get(unknown + "?token=x").status, 404) << "another ticket id";
  EXPECT_EQ(plain.get(url).status, 200);
  EXPECT_EQ(plain.get(url).status, 410) << "a second download of the same address";

  // Access taken away between asking and downloading: the download is refused too.
  organiser_api manager(server, "+15550160202");
  const std::string team = "/api/events/" + std::to_string(id) + "/team";
  std::int64_t manager_role = 0;
  for (const auto& role : owner.get(team + "/roles").json()) {
    if (role.at("name") == "Manager") manager_role = role.at("id").get<std::int64_t>();
  }
  auto invited = owner.post(team + "/invite-user", {{"userId", manager.user_id()}, {"roleId", manager_role}});
  ASSERT_EQ(invited.status, 201) << invited.body;
  auto accepted = manager.post(
      "/api/team/invitations/" + std::to_string(invited.json().at("id").get<std::int64_t>()) + "/accept", nullptr);
  ASSERT_EQ(accepted.status, 200) << accepted.body;
  // The manager's ticket is issued while they are still on the team and is not used before they
  // are removed. The 404 at the end therefore comes from access being checked again at download,
  // not from a spent address.
  auto theirs = manager.post(ask, nlohmann::json::object());
  ASSERT_EQ(theirs.status, 200) << theirs.body;
  const auto member = accepted.json().at("member").at("id").get<std::int64_t>();
  ASSERT_EQ(owner.del(team + "/members/" + std::to_string(member)).status, 200);
  EXPECT_EQ(plain.get(theirs.json().at("url")).status, 404);
}

// The RSVP gives the owner one contact met at an event and the import adds two more, hence three
// rows and four lines with the header.
TEST(ContactExport, PeopleMetAtEventsComeFirstThenImportedOnesWithTheListsSearch) {
  server_process server;
  organiser_api owner(server, "+15550160300");
  organiser_api guest(server, "+15550160301");
  const auto id = owner.create_event("Open house");
  ASSERT_EQ(guest.post("/api/events/" + std::to_string(id) + "/rsvp", nullptr).status, 201);
  // The quoted name holds a comma and is read as last name, first name: "Lee, =Ann" becomes first
  // name =Ann and last name Lee. "Bob Stone" has none and splits at the space. Bob's email is left
  // empty.
  auto imported =
      owner.post("/api/owner-contacts/import", {{"csv",
                                                 "name,phone,email\r\n\"Lee, =Ann\",+15550160310,ann@example.com\r\n"
                                                 "Bob Stone,+15550160311,\r\n"},
                                                {"defaultCountry", "US"}});
  ASSERT_EQ(imported.status, 200) << imported.body;

  auto asked = owner.post("/api/owner-contacts/export", nlohmann::json::object());
  ASSERT_EQ(asked.status, 200) << asked.body;
  EXPECT_EQ(asked.json().at("rows"), 3);
  EXPECT_EQ(asked.json().at("fileName"), "contacts.csv");
  http_client plain;
  auto file = plain.get(asked.json().at("url").get<std::string>());
  ASSERT_EQ(file.status, 200) << file.body;
  auto lines = lines_of(file.body);
  ASSERT_EQ(lines.size(), 4u) << file.body;
  EXPECT_EQ(lines[0], "First name,Last name,Username,Phone,Email,Events,Last seen (UTC),Source");
  EXPECT_TRUE(lines[1].ends_with(",events")) << lines[1];
  EXPECT_NE(lines[1].find("\"'+15550160301\""), std::string::npos) << lines[1];
  // Imported ones newest first; the one typed with a leading "=" stays text.
  const std::string rest = lines[2] + "\n" + lines[3];
  EXPECT_NE(rest.find("\"'=Ann\",Lee,,\"'+15550160310\",ann@example.com,0,,imported"), std::string::npos) << rest;
  // After the phone come an empty email, 0 events, an empty last-seen time and the source.
  EXPECT_NE(rest.find("Bob,Stone,,\"'+15550160311\",,0,,imported"), std::string::npos) << rest;

  auto searched = owner.post("/api/owner-contacts/export", {{"search", "stone"}});
  ASSERT_EQ(searched.status, 200) << searched.body;
  // The ticket counts rows after the search: lower-case "stone" matches Bob Stone alone, so the
  // file is the header and one line.
  EXPECT_EQ(searched.json().at("rows"), 1);
  auto only = lines_of(plain.get(searched.json().at("url").get<std::string>()).body);
  ASSERT_EQ(only.size(), 2u);
  EXPECT_TRUE(only[1].starts_with("Bob,Stone,")) << only[1];
  EXPECT_EQ(owner.post("/api/owner-contacts/export", {{"search", 7}}).status, 400);
}

}  // namespace
}  // namespace tavelo::testing
