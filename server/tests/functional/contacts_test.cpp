// The organiser's contact list: contacts from events, contacts imported from CSV files, one search
// over both, through the real server.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "organiser_api.hpp"
#include "store/database.hpp"

namespace tavelo::testing {
namespace {

constexpr const char* preview_path = "/api/owner-contacts/import/preview";
constexpr const char* import_path = "/api/owner-contacts/import";

void run_sql(const server_process& server, const std::string& sql) {
  auto db = store::open_database(server.database_url(), 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  auto conn = (*db)->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  if (auto done = (*conn)->query(sql); !done) throw std::runtime_error(describe(done.error()));
}

bool on_sqlite(const server_process& server) { return server.database_url().starts_with("sqlite:"); }

nlohmann::json csv_body(const std::string& csv, const std::string& country = "US") {
  return {{"csv", csv}, {"defaultCountry", country}};
}

// A guest with a name who joined some of the owner's events, so is a contact from events.
void join_as_guest(server_process& server, const std::vector<std::int64_t>& event_ids, const std::string& phone,
                   const std::string& first, const std::string& last) {
  http_client client;
  auto guest = sign_in(server, client, phone);
  auto named = client.send("PUT", server.url("/api/users/profile"),
                           nlohmann::json{{"firstName", first}, {"lastName", last}}.dump(),
                           {"Content-Type: application/json", "Authorization: Bearer " + guest.access_token});
  if (named.status != 200) throw std::runtime_error("name guest: " + named.body);
  for (const auto event_id : event_ids) {
    auto joined =
        client.post_json(server.url("/api/events/" + std::to_string(event_id) + "/rsvp"), nullptr, guest.access_token);
    if (joined.status != 201) throw std::runtime_error("rsvp: " + joined.body);
  }
}

void join_as_guest(server_process& server, std::int64_t event_id, const std::string& phone, const std::string& first,
                   const std::string& last) {
  join_as_guest(server, std::vector{event_id}, phone, first, last);
}

std::int64_t total(organiser_api& owner, const std::string& query = {}) {
  return owner.get("/api/owner-contacts?limit=100" + query).json().at("total").get<std::int64_t>();
}

TEST(Contacts, ImportPreviewReadsEachLineAndWritesNothing) {
  server_process server;
  organiser_api owner(server, "+15550131000");

  struct kase {
    std::string line;
    std::string phone;   // the number as stored, when the line is taken
    std::string reason;  // part of the reason, when the line is rejected
  };
  const kase lines[] = {
      {"Ada Lovelace,(555) 013-2001,ada@example.com", "+15550132001", ""},
      {"Grace Hopper,1 555 013 2002,", "+15550132002", ""},
      {"Alan,+44 20 7946 0958,", "+442079460958", ""},
      {"Edsger,0044 20 7946 0959,", "+442079460959", ""},
      {"Barbara Liskov,555.013.2003,barbara@example.com", "+15550132003", ""},
      {"\"Hopper, Grace\",,grace@example.com", "", ""},
      {"Too Short,555-0132,", "", "Phone number \"555-0132\" is not a valid number"},
      {"Letters,555-013-ABCD,", "", "is not a valid number"},
      {"Bad Mail,,not-an-address", "", "E-mail address \"not-an-address\" is not valid"},
      {"Nobody,,", "", "No phone number or e-mail address"},
      {std::string(101, 'x') + ",5550132009,", "", "Name is longer than 100 characters"},
  };
  std::string csv = "Name,Phone,Email\r\n";
  for (const auto& k : lines) csv += k.line + "\r\n";
  csv += "\n,,\n";  // blank lines and empty records are no contacts and no rejects

  auto preview = owner.post(preview_path, csv_body(csv));
  ASSERT_EQ(preview.status, 200) << preview.body;
  const auto body = preview.json();
  std::size_t taken = 0;
  std::set<std::string> previewed_phones;
  for (const auto& row : body.at("rows")) {
    if (!row.at("phoneNumber").is_null()) previewed_phones.insert(row.at("phoneNumber"));
  }
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    const auto& k = lines[i];
    const std::size_t line_number = i + 2;  // after the heading line
    bool rejected = false;
    for (const auto& r : body.at("rejected")) {
      if (r.at("line") == line_number) {
        rejected = true;
        EXPECT_NE(r.at("reason").get<std::string>().find(k.reason), std::string::npos) << k.line << ": " << r;
      }
    }
    EXPECT_EQ(rejected, !k.reason.empty()) << k.line;
    if (k.reason.empty()) ++taken;
    if (!k.phone.empty()) {
      EXPECT_TRUE(previewed_phones.contains(k.phone)) << k.line << " stored as " << k.phone;
    }
  }
  EXPECT_EQ(body.at("contactCount"), taken);
  EXPECT_EQ(body.at("rejectedCount"), std::size(lines) - taken);
  // "Hopper, Grace" in quotes is one name cell, surname first; the e-mail-only contact has no phone.
  bool quoted_name = false;
  for (const auto& row : body.at("rows")) {
    if (row.at("email") != "grace@example.com") continue;
    quoted_name = true;
    EXPECT_EQ(row.at("firstName"), "Grace") << row;
    EXPECT_EQ(row.at("lastName"), "Hopper") << row;
  }
  EXPECT_TRUE(quoted_name);
  EXPECT_EQ(total(owner), 0) << "a preview writes nothing";

  // Files that cannot be read at all, and countries we do not know.
  EXPECT_EQ(owner.post(preview_path, csv_body("Name,Phone\nAda,\"5550132001\nGrace,5550132002\n")).status, 400);
  EXPECT_EQ(owner.post(preview_path, csv_body("Name,Notes\nAda,friend\n")).status, 400);
  EXPECT_EQ(owner.post(preview_path, csv_body("Ada,5550132001", "XX")).status, 400);
  EXPECT_EQ(owner.post(preview_path, {{"defaultCountry", "US"}}).status, 400);
  // A national number reads in the default country, without its trunk 0.
  auto british = owner.post(preview_path, csv_body("Ada,020 7946 0960,", "gb")).json();
  EXPECT_EQ(british.at("rows").at(0).at("phoneNumber"), "+442079460960");
}

TEST(Contacts, ImportMergesByPhoneAndKeepsWhatWasThere) {
  server_process server;
  organiser_api owner(server, "+15550132000");
  const auto event = owner.create_event("Launch party");
  join_as_guest(server, event, "+15550132100", "Guest", "Known");

  // Two lines for one phone become one contact; the attendee's number is not imported twice.
  const std::string first_file =
      "First name,Last name,Mobile,E-mail\n"
      "Ada,Lovelace,555-013-2101,\n"
      "Ada,L,(555) 013-2101,ada@example.com\n"
      "Someone,Else,5550132100,\n"
      ",,,mail-only@example.com\n"
      "Bad,Line,12,\n";
  auto first = owner.post(import_path, csv_body(first_file));
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json().at("added"), 2);
  EXPECT_EQ(first.json().at("completed"), 0);
  EXPECT_EQ(first.json().at("alreadyContacts"), 1);
  EXPECT_EQ(first.json().at("duplicatesMerged"), 1);
  EXPECT_EQ(first.json().at("rejectedCount"), 1);
  EXPECT_EQ(total(owner), 3);

  auto ada = owner.get("/api/owner-contacts?search=lovelace").json();
  ASSERT_EQ(ada.at("total"), 1) << ada;
  const auto& row = ada.at("contacts").at(0);
  EXPECT_EQ(row.at("phoneNumber"), "+15550132101");
  EXPECT_EQ(row.at("email"), "ada@example.com") << "the second line filled in what the first lacked";
  EXPECT_EQ(row.at("lastName"), "Lovelace") << "the first line's name stays";
  EXPECT_EQ(row.at("source"), "imported");
  EXPECT_EQ(row.at("eventCount"), 0);
  EXPECT_TRUE(row.at("lastSeenAt").is_null());

  // Importing again adds nobody, keeps names and fills only blanks.
  auto again = owner.post(import_path, csv_body("Name,Phone,Email\nAda Other,5550132101,other@example.com\n"
                                                "Mail Only,,MAIL-ONLY@example.com\n"));
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.json().at("added"), 0);
  EXPECT_EQ(again.json().at("completed"), 2);
  EXPECT_EQ(total(owner), 3);
  auto still = owner.get("/api/owner-contacts?search=5550132101").json();
  ASSERT_EQ(still.at("total"), 1);
  EXPECT_EQ(still.at("contacts").at(0).at("firstName"), "Ada");
  EXPECT_EQ(still.at("contacts").at(0).at("email"), "ada@example.com");
  auto mail_only = owner.get("/api/owner-contacts?search=mail-only").json();
  ASSERT_EQ(mail_only.at("total"), 1) << "e-mail addresses are one person whatever their case";
  EXPECT_EQ(mail_only.at("contacts").at(0).at("firstName"), "Mail") << "a contact without a name gets one";

  // Another organiser's list is theirs alone.
  organiser_api other(server, "+15550132999");
  EXPECT_EQ(total(other), 0);
  EXPECT_EQ(total(other, "&search=ada"), 0);
}

TEST(Contacts, ImportWritesAllOrNothing) {
  server_process server;
  organiser_api owner(server, "+15550133000");
  // The database refuses the last contact, as a full disk or a lost connection would mid-import.
  if (on_sqlite(server)) {
    run_sql(server,
            "CREATE TRIGGER refuse_contact AFTER INSERT ON imported_contacts WHEN new.phone_number = '+15550133999'"
            " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  } else {
    run_sql(
        server,
        "CREATE FUNCTION refuse_contact() RETURNS trigger LANGUAGE plpgsql AS"
        " 'BEGIN IF NEW.phone_number = ''+15550133999'' THEN RAISE EXCEPTION ''refused''; END IF; RETURN NEW; END'");
    run_sql(server,
            "CREATE TRIGGER refuse_contact AFTER INSERT ON imported_contacts FOR EACH ROW EXECUTE FUNCTION "
            "refuse_contact()");
  }
  std::string csv = "Name,Phone\n";
  for (int i = 0; i < 50; ++i) csv += "Guest " + std::to_string(i) + ",55501330" + std::to_string(10 + i) + "\n";
  csv += "Refused,5550133999\n";
  auto refused = owner.post(import_path, csv_body(csv));
  EXPECT_GE(refused.status, 400) << refused.body;
  EXPECT_EQ(total(owner), 0) << "none of the 50 contacts before the failure stays";

  // A file over the cap of 50,000 contacts is refused whole: nothing of it is written.
  std::string huge = "Phone\n";
  for (int i = 0; i < 50'001; ++i) huge += "+1555" + std::to_string(1000000 + i) + "\n";
  EXPECT_EQ(owner.post(import_path, csv_body(huge)).status, 413);
  EXPECT_EQ(total(owner), 0);
}

TEST(Contacts, OneSearchAndOnePagerOverContactsFromEventsAndImports) {
  server_process server;
  organiser_api owner(server, "+15550134000");
  const auto event = owner.create_event("Rooftop");
  join_as_guest(server, event, "+15550134101", "Ada", "Byron");
  join_as_guest(server, event, "+15550134102", "Grace", "Brewster");
  join_as_guest(server, event, "+15550134103", "Alan", "Turing");
  std::string csv = "Name,Phone,Email\n";
  for (int i = 0; i < 22; ++i) {
    csv += "Imported" + std::to_string(i) + " Person," + std::to_string(5550134200 + i) + ",p" + std::to_string(i) +
           "@example.org\n";
  }
  csv += "Ada Imported,5550134300,ada@100%.example\n";
  ASSERT_EQ(owner.post(import_path, csv_body(csv)).status, 200);

  // Pages run through the event contacts first, then the imported ones, without overlap or gap.
  std::set<std::string> seen;
  std::int64_t pages = 0;
  for (int page = 1;; ++page) {
    auto body = owner.get("/api/owner-contacts?limit=10&page=" + std::to_string(page)).json();
    EXPECT_EQ(body.at("total"), 26);
    for (const auto& c : body.at("contacts")) {
      seen.insert(c.at("source").get<std::string>() + std::to_string(c.at("id").get<std::int64_t>()));
    }
    ++pages;
    if (page == 1) {
      EXPECT_EQ(body.at("contacts").at(0).at("source"), "events") << "people seen at events first";
    }
    if (!body.at("hasNext")) break;
    ASSERT_LT(page, 5);
  }
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(seen.size(), 26u);

  struct kase {
    std::string search;
    std::int64_t found;
  };
  const kase searches[] = {
      {"ada", 2},           // a name in each source
      {"BYRON", 1},         // letters without regard to case
      {"5550134102", 1},    // a phone's digits
      {"p1", 11},           // the e-mail addresses p1, p10..p19 (imported)
      {"example.org", 22},  // an e-mail domain
      {"100%", 1},          // wildcards as they stand
      {"%", 1},             // only the contact whose address holds one
      {"_", 0},             // no contact text holds an underscore
      {"nobody here", 0},
  };
  for (const auto& k : searches) {
    std::string encoded;
    for (char c : k.search) encoded += c == '%' ? std::string("%25") : c == ' ' ? std::string("+") : std::string(1, c);
    EXPECT_EQ(total(owner, "&search=" + encoded), k.found) << k.search;
  }
  auto paged = owner.get("/api/owner-contacts?search=example.org&limit=20&page=2").json();
  EXPECT_EQ(paged.at("contacts").size(), 2u);
  EXPECT_FALSE(paged.at("hasNext"));
}

// The unsearched total is a counter the writes keep; a search still counts the rows it finds. While
// guests join two events at once (the second join of each updates their contact instead of adding
// one) and a file is imported twice, the counter must end where a count of the rows does.
TEST(Contacts, TotalStaysExactWhileGuestsJoinAndFilesImport) {
  server_process server;
  organiser_api owner(server, "+15550135000");
  const auto first_event = owner.create_event("Matinee");
  const auto second_event = owner.create_event("Encore");
  constexpr int writers = 4;
  constexpr int guests_each = 3;
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      for (int g = 0; g < guests_each; ++g) {
        const auto phone = "+1555013" + std::to_string(5100 + w * 10 + g);
        join_as_guest(server, {first_event, second_event}, phone, "Guest", std::to_string(w) + "-" + std::to_string(g));
      }
    });
  }
  threads.emplace_back([&] {
    const std::string csv = "Name,Phone\nAda Lovelace,5550135201\nAlan Turing,5550135202\n";
    for (int round = 0; round < 2; ++round) {
      if (owner.post(import_path, csv_body(csv)).status != 200) throw std::runtime_error("import failed");
    }
  });
  for (auto& t : threads) t.join();

  constexpr std::int64_t expected = writers * guests_each + 2;
  EXPECT_EQ(total(owner), expected);
  EXPECT_EQ(total(owner, "&search=%2B1555013"), expected) << "every contact's phone holds the prefix";
  organiser_api other(server, "+15550135999");
  EXPECT_EQ(total(other), 0);
}

// A search that finds more contacts than it counts exactly still pages through every one of them,
// contacts from events first and imported ones after, without a gap or a repeat: its total is a
// floor until the last page, where it is what the pages held.
TEST(Contacts, BroadSearchPagesThroughEveryMatchWithoutCountingThemAll) {
  server_process server;
  organiser_api owner(server, "+15550136000");
  constexpr int met = 1'300;  // people from events named Frances, and 30 named otherwise
  constexpr int brought = 1'050;
  const std::string owner_id = "(SELECT id FROM users WHERE phone_number = '+15550136000')";
  run_sql(server, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                      std::to_string(met + 30) +
                      ") INSERT INTO users (phone_number, first_name, last_name, created_at, updated_at)"
                      " SELECT '+1557' || CAST(1000000 + i AS TEXT), CASE WHEN i <= " +
                      std::to_string(met) + " THEN 'Frances' ELSE 'Ada' END, 'Met' || CAST(i AS TEXT), 1, 1 FROM n");
  run_sql(server, "INSERT INTO owner_contacts (owner_id, user_id, event_count, first_seen_at, last_seen_at) SELECT " +
                      owner_id + ", id, 1, id, id FROM users WHERE phone_number LIKE '+1557%'");
  std::string csv = "Name,Phone\n";
  for (int i = 0; i < brought; ++i)
    csv += "Frances Brought" + std::to_string(i) + "," + std::to_string(5558000000 + i) + "\n";
  csv += "Zed Other,5558999999\n";
  ASSERT_EQ(owner.post(import_path, csv_body(csv)).status, 200);

  auto all = owner.get("/api/owner-contacts?limit=20").json();
  EXPECT_EQ(all.at("total"), met + 30 + brought + 1) << "the counters saw the bulk insert";
  EXPECT_FALSE(all.at("totalIsLowerBound"));

  std::vector<std::string> order;
  std::set<std::string> seen;
  for (int page = 1;; ++page) {
    auto body = owner.get("/api/owner-contacts?search=FRANCES&limit=100&page=" + std::to_string(page)).json();
    const auto& contacts = body.at("contacts");
    for (const auto& c : contacts) {
      EXPECT_EQ(c.at("firstName"), "Frances") << c;
      order.push_back(c.at("source").get<std::string>() + std::to_string(c.at("id").get<std::int64_t>()));
      seen.insert(order.back());
    }
    if (page == 1) {
      EXPECT_TRUE(body.at("totalIsLowerBound")) << "a broad search stops counting";
      EXPECT_GE(body.at("total").get<std::int64_t>(), 1000);
      EXPECT_EQ(contacts.at(0).at("source"), "events");
      EXPECT_EQ(contacts.at(0).at("lastName"), "Met" + std::to_string(met)) << "most recently seen first";
    }
    if (!body.at("hasNext")) {
      EXPECT_EQ(body.at("total"), met + brought) << "the last page knows the whole count";
      break;
    }
    ASSERT_LT(page, 30);
  }
  EXPECT_EQ(order.size(), static_cast<std::size_t>(met + brought));
  EXPECT_EQ(seen.size(), order.size()) << "no contact twice";
  EXPECT_TRUE(order.at(met - 1).starts_with("events") && order.at(met).starts_with("imported"));

  // A page reached directly, past the end of the contacts from events, holds what the walk held.
  auto deep = owner.get("/api/owner-contacts?search=frances&limit=100&page=15").json();
  ASSERT_EQ(deep.at("contacts").size(), 100u);
  EXPECT_EQ(deep.at("contacts").at(0).at("source").get<std::string>() +
                std::to_string(deep.at("contacts").at(0).at("id").get<std::int64_t>()),
            order.at(1400));

  // A narrow search is still counted exactly, across both sources.
  auto narrow = owner.get("/api/owner-contacts?search=met12&limit=100").json();
  EXPECT_FALSE(narrow.at("totalIsLowerBound"));
  EXPECT_EQ(narrow.at("total"), 1 + 10 + 100) << "Met12, Met120..129 and Met1200..1299";
  EXPECT_EQ(owner.get("/api/owner-contacts?search=brought104&limit=100").json().at("total"), 1 + 10);
}

}  // namespace
}  // namespace tavelo::testing
