// Text blasts through the real server: who they reach, what each person reads, segment counts,
// delivery exactly once across a crash, retries, opt-outs, the daily cap and who may send.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include "concurrent_requests.hpp"
#include "fake_sms_provider.hpp"
#include "organiser_api.hpp"
#include "store/database.hpp"

namespace tavelo::testing {
namespace {

using namespace std::chrono_literals;

std::string event_path(std::int64_t event_id, const std::string& rest = {}) {
  return "/api/events/" + std::to_string(event_id) + "/text-blasts" + rest;
}

// Guests are written straight into the database, as many sign-ins would hit the code throttles.
class guest_list {
 public:
  explicit guest_list(const server_process& server) {
    auto db = store::open_database(server.database_url(), 1);
    if (!db) throw std::runtime_error(describe(db.error()));
    db_ = std::move(*db);
  }

  std::int64_t sql(const std::string& text, std::initializer_list<store::value> params) {
    auto conn = db_->acquire();
    if (!conn) throw std::runtime_error(describe(conn.error()));
    auto rows = (*conn)->query(text, params);
    if (!rows) throw std::runtime_error(describe(rows.error()) + ": " + text);
    return rows->empty() ? 0 : rows->first().integer(0);
  }

  // A person on the owner's event with this status; the owner's contact from then on.
  std::int64_t add(std::int64_t owner_id, std::int64_t event_id, const std::string& phone, store::value first,
                   store::value last, const std::string& status = "confirmed") {
    std::int64_t user = sql("SELECT id FROM users WHERE phone_number = $1", {phone});
    if (user == 0) {
      user =
          sql("INSERT INTO users (phone_number, first_name, last_name, created_at, updated_at)"
              " VALUES ($1, $2, $3, 1, 1) RETURNING id",
              {phone, first, last});
    }
    sql("INSERT INTO attendees (event_id, user_id, status, created_at) VALUES ($1, $2, $3, 1)",
        {event_id, user, status});
    sql("INSERT INTO owner_contacts (owner_id, user_id, event_count, first_seen_at, last_seen_at)"
        " VALUES ($1, $2, 1, 1, 1) ON CONFLICT (owner_id, user_id) DO UPDATE SET event_count = "
        "owner_contacts.event_count + 1",
        {owner_id, user});
    return user;
  }

 private:
  std::unique_ptr<store::database> db_;
};

std::string phone_of(int n) { return "+1555017" + std::to_string(1000 + n); }

// Messages the outbox holds for blasts (sign-in codes carry no key), by number.
std::map<std::string, std::vector<std::string>> blast_texts(const std::filesystem::path& outbox) {
  std::map<std::string, std::vector<std::string>> out;
  std::ifstream in(outbox);
  std::string line;
  while (std::getline(in, line)) {
    auto msg = nlohmann::json::parse(line);
    if (msg.contains("key")) out[msg.at("to")].push_back(msg.at("text"));
  }
  return out;
}

// The blast as the history shows it once every recipient has an outcome; the clock is moved on
// meanwhile when asked, so back-offs and leases pass without waiting them out.
nlohmann::json wait_until_done(organiser_api& api, std::int64_t blast_id, std::chrono::milliseconds step = 0ms,
                               std::chrono::seconds limit = 60s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  nlohmann::json last;
  while (std::chrono::steady_clock::now() < until) {
    for (const auto& b : api.get("/api/text-blasts").json()) {
      if (b.at("id") != blast_id) continue;
      last = b;
      if (b.at("deliveredCount").get<std::int64_t>() + b.at("failedCount").get<std::int64_t>() ==
          b.at("recipientCount").get<std::int64_t>()) {
        return b;
      }
    }
    if (step > 0ms) api.server().advance_clock(step);
    std::this_thread::sleep_for(100ms);
  }
  throw std::runtime_error("blast " + std::to_string(blast_id) + " not finished: " + last.dump());
}

TEST(TextBlasts, AudiencesCountWhoTheyReachAndEachPersonReadsTheirOwnText) {
  const auto outbox = std::filesystem::temp_directory_path() / ("blast-outbox-" + std::to_string(::getpid()));
  std::filesystem::remove(outbox);
  server_process server({.extra_args = {}, .database_url = std::nullopt, .sms_outbox = outbox});
  organiser_api owner(server, "+15550170001");
  const std::int64_t gala = owner.create_event("Harbour Gala", {{"startDate", "2030-03-30T19:00:00.000Z"}});
  const std::int64_t picnic = owner.create_event("Spring Picnic", {{"startDate", "2030-05-02T12:00:00.000Z"}});
  guest_list guests(server);
  const std::int64_t me = owner.user_id();
  guests.add(me, gala, phone_of(1), "Ada", "Lovelace", "confirmed");
  guests.add(me, gala, phone_of(2), "Grace", nullptr, "checked_in");
  guests.add(me, gala, phone_of(3), nullptr, nullptr, "requested");
  guests.add(me, gala, phone_of(4), "Alan", "Turing", "cancelled_attendee");
  guests.add(me, gala, phone_of(5), "Edsger", "Dijkstra", "no_show");
  guests.add(me, picnic, phone_of(1), "Ada", "Lovelace", "signed_up");  // Ada's latest event is the picnic
  // Contacts the owner imported: one new, one a number that also came to an event.
  for (const auto& [first, phone] : {std::pair{"Ivy", phone_of(6)}, std::pair{"Ada (imported)", phone_of(1)}}) {
    guests.sql("INSERT INTO imported_contacts (owner_id, first_name, phone_number, created_at) VALUES ($1, $2, $3, 1)",
               {me, first, phone});
  }

  struct audience_case {
    std::string code;
    std::int64_t count;
  };
  for (const auto& c : {audience_case{"all", 4}, audience_case{"checked_in", 1}, audience_case{"not_checked_in", 2},
                        audience_case{"waitlist", 1}}) {
    auto counted = owner.get(event_path(gala, "/recipient-count?audience=" + c.code));
    ASSERT_EQ(counted.status, 200) << counted.body;
    EXPECT_EQ(counted.json().at("count"), c.count) << c.code;
  }
  EXPECT_EQ(owner.get(event_path(gala, "/recipient-count?audience=vip")).status, 400);
  EXPECT_EQ(owner.post(event_path(gala), {{"message", "Hi"}, {"audience", "vip"}}).status, 400);
  EXPECT_EQ(owner.get("/api/text-blasts/recipient-count").json().at("count"), 6) << "every contact, each once";

  const std::string message = "Hi {first_name} {last_name}, see you at {event_name} on {event_date}! {First_Name} {x}";
  auto sent = owner.post(event_path(gala), {{"message", "  " + message + "\n"}, {"audience", "all"}});
  ASSERT_EQ(sent.status, 201) << sent.body;
  EXPECT_EQ(sent.json().at("recipientCount"), 4);
  EXPECT_EQ(sent.json().at("message"), message) << "stored trimmed, variables as typed";
  const auto done = wait_until_done(owner, sent.json().at("id"));
  EXPECT_EQ(done.at("deliveredCount"), 4);
  EXPECT_EQ(done.at("audienceFilter"), "Harbour Gala · All attendees");

  auto cross = owner.post("/api/text-blasts", {{"message", "{first_name}, thanks for coming to {event_name}."}});
  ASSERT_EQ(cross.status, 201) << cross.body;
  wait_until_done(owner, cross.json().at("id"));

  const auto texts = blast_texts(outbox);
  const std::map<std::string, std::vector<std::string>> expected = {
      {phone_of(1),
       {"Hi Ada Lovelace, see you at Harbour Gala on Mar 30, 2030! {First_Name} {x}",
        "Ada, thanks for coming to Spring Picnic."}},
      {phone_of(2),
       {"Hi Grace, see you at Harbour Gala on Mar 30, 2030! {First_Name} {x}",
        "Grace, thanks for coming to Harbour Gala."}},
      {phone_of(3),
       {"Hi, see you at Harbour Gala on Mar 30, 2030! {First_Name} {x}", ", thanks for coming to Harbour Gala."}},
      {phone_of(4), {"Alan, thanks for coming to Harbour Gala."}},
      {phone_of(5),
       {"Hi Edsger Dijkstra, see you at Harbour Gala on Mar 30, 2030! {First_Name} {x}",
        "Edsger, thanks for coming to Harbour Gala."}},
      {phone_of(6), {"Ivy, thanks for coming to."}},
  };
  EXPECT_EQ(texts, expected);

  auto history = owner.get(event_path(gala)).json();
  ASSERT_EQ(history.size(), 1U) << "the event's history holds only its own blasts";
  EXPECT_EQ(owner.get("/api/text-blasts").json().size(), 2U);
  std::filesystem::remove(outbox);
}

TEST(TextBlasts, MessagesAreCheckedAndTheirSegmentsCounted) {
  server_process server;
  organiser_api owner(server, "+15550170002");
  const std::int64_t event = owner.create_event("Segments");
  guest_list(server).add(owner.user_id(), event, phone_of(20), "Kim", "Lee");

  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct kase {
    std::string message;
    int segments;
    std::string encoding;
  };
  const kase cases[] = {
      {repeat("a", 160), 1, "gsm7"},   {repeat("a", 161), 2, "gsm7"}, {repeat("a", 306), 2, "gsm7"},
      {repeat("a", 307), 3, "gsm7"},   {repeat("€", 80), 1, "gsm7"},  {repeat("€", 81), 2, "gsm7"},
      {repeat("é", 160), 1, "gsm7"},   {repeat("ж", 70), 1, "ucs2"},  {repeat("ж", 71), 2, "ucs2"},
      {repeat("😀", 35), 1, "ucs2"},    {repeat("😀", 36), 2, "ucs2"},  {"Olá " + repeat("a", 66), 1, "ucs2"},
      {repeat("a", 1600), 11, "gsm7"},
  };
  for (const auto& c : cases) {
    auto sent = owner.post(event_path(event), {{"message", c.message}});
    ASSERT_EQ(sent.status, 201) << c.message << " -> " << sent.body;
    EXPECT_EQ(sent.json().at("segmentsPerMessage"), c.segments) << c.message;
    EXPECT_EQ(sent.json().at("encoding"), c.encoding) << c.message;
  }
  for (const nlohmann::json& body :
       {nlohmann::json{{"message", repeat("a", 1601)}}, nlohmann::json{{"message", "  \n "}},
        nlohmann::json{{"message", 5}}, nlohmann::json::object()}) {
    auto refused = owner.post(event_path(event), body);
    EXPECT_EQ(refused.status, 400) << body.dump().substr(0, 60) << " -> " << refused.body;
    EXPECT_NE(refused.message().find("'message'"), std::string::npos) << refused.body;
  }
  EXPECT_EQ(owner.get(event_path(event)).json().size(), std::size(cases)) << "no refused blast was recorded";
}

// The provider is told to be slow, the server is killed while messages are in flight and started
// again: every guest gets the message once, those in flight are posted again with their own key.
TEST(TextBlasts, AKilledServerResumesWithoutLosingOrDoublingAMessage) {
  const auto inbox = std::filesystem::temp_directory_path() / ("blast-inbox-" + std::to_string(::getpid()));
  std::filesystem::remove(inbox);
  fake_sms_provider provider(inbox);
  server_process server({.extra_args = {"--sms-provider-url", provider.url(), "--blast-workers", "3"},
                         .database_url = std::nullopt,
                         .sms_outbox = inbox});
  organiser_api owner(server, "+15550170003");
  const std::int64_t event = owner.create_event("Crash night");
  guest_list guests(server);
  constexpr int guest_count = 40;
  for (int i = 0; i < guest_count; ++i) guests.add(owner.user_id(), event, phone_of(100 + i), "Guest", nullptr);
  provider.delay_answers("", 150ms);

  auto sent = owner.post(event_path(event), {{"message", "Doors open at 8"}});
  ASSERT_EQ(sent.status, 201) << sent.body;
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (provider.deliveries() < 12 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  server.kill_hard();
  const std::size_t before_restart = provider.deliveries();
  ASSERT_GT(before_restart, 0U);
  ASSERT_LT(before_restart, static_cast<std::size_t>(guest_count) + 1) << "killed mid-blast";

  provider.delay_answers("", 0ms);
  server.start();
  // Rows the dead server held come back once their two-minute lease has passed.
  server.advance_clock(121s);
  owner.renew();
  const auto done = wait_until_done(owner, sent.json().at("id"));
  EXPECT_EQ(done.at("deliveredCount"), guest_count);
  EXPECT_EQ(done.at("failedCount"), 0);
  std::size_t posted_again = 0;
  for (int i = 0; i < guest_count; ++i) {
    const auto phone = phone_of(100 + i);
    EXPECT_EQ(provider.deliveries_to(phone), 1U) << phone;
    const auto keys = provider.keys_posted_to(phone);
    ASSERT_FALSE(keys.empty()) << phone;
    for (const auto& key : keys) EXPECT_EQ(key, keys.front()) << "one key per recipient, " << phone;
    if (keys.size() > 1) ++posted_again;
    EXPECT_LE(keys.size(), 2U) << phone;
  }
  EXPECT_GT(posted_again, 0U) << "some messages were in flight when the server died";
  std::filesystem::remove(inbox);
}

TEST(TextBlasts, TransientFailuresAreRetriedAndPermanentOnesCountedAsFailed) {
  const auto dir = std::filesystem::temp_directory_path() / ("blast-retry-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto inbox = dir / "inbox.jsonl";
  const auto token_file = dir / "token";
  std::ofstream(token_file) << "provider-secret-7f3a\n";
  fake_sms_provider provider(inbox);
  server_process server(
      {.extra_args = {"--sms-provider-url", provider.url(), "--sms-provider-token-file", token_file.string()},
       .database_url = std::nullopt,
       .sms_outbox = inbox});
  organiser_api owner(server, "+15550170004");
  const std::int64_t event = owner.create_event("Retry night");
  guest_list guests(server);
  for (int i = 0; i < 5; ++i) guests.add(owner.user_id(), event, phone_of(200 + i), "Guest", nullptr);
  provider.answer_with(phone_of(200), {429});
  provider.answer_with(phone_of(201), {503, 500});
  provider.answer_with(phone_of(202), {400});
  provider.delay_answers(phone_of(203), 1500ms);

  auto sent = owner.post(event_path(event), {{"message", "Rain plan: we move indoors"}});
  ASSERT_EQ(sent.status, 201) << sent.body;
  const auto done = wait_until_done(owner, sent.json().at("id"), 2s);
  EXPECT_EQ(done.at("deliveredCount"), 4);
  EXPECT_EQ(done.at("failedCount"), 1);
  struct expectation {
    int guest;
    std::size_t posts;
    std::size_t deliveries;
  };
  for (const auto& e : {expectation{200, 2, 1}, expectation{201, 3, 1}, expectation{202, 1, 0}, expectation{203, 1, 1},
                        expectation{204, 1, 1}}) {
    EXPECT_EQ(provider.posts_to(phone_of(e.guest)), e.posts) << e.guest;
    EXPECT_EQ(provider.deliveries_to(phone_of(e.guest)), e.deliveries) << e.guest;
  }
  EXPECT_EQ(provider.last_authorization(), "Bearer provider-secret-7f3a");
  EXPECT_EQ(server.log().find("provider-secret-7f3a"), std::string::npos) << "the credential is never logged";
  std::filesystem::remove_all(dir);
}

TEST(TextBlasts, ANumberThatAnsweredStopIsSkippedUntilItAnswersStart) {
  const auto dir = std::filesystem::temp_directory_path() / ("blast-stop-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "secret") << "hook-secret-91\n";
  const auto outbox = dir / "outbox.jsonl";
  server_process server({.extra_args = {"--sms-webhook-secret-file", (dir / "secret").string()},
                         .database_url = std::nullopt,
                         .sms_outbox = outbox});
  organiser_api owner(server, "+15550170005");
  const std::int64_t event = owner.create_event("Quiet night");
  guest_list guests(server);
  for (int i = 0; i < 3; ++i) guests.add(owner.user_id(), event, phone_of(300 + i), "Guest", nullptr);
  auto first = owner.post(event_path(event), {{"message", "First"}});
  ASSERT_EQ(first.status, 201) << first.body;
  wait_until_done(owner, first.json().at("id"));

  http_client hook;
  auto reply = [&](const std::string& from, const std::string& text, const std::string& secret) {
    return hook.send("POST", server.url("/api/sms/inbound"), nlohmann::json{{"from", from}, {"text", text}}.dump(),
                     {"Content-Type: application/json", "X-Tavelo-Webhook-Secret: " + secret});
  };
  EXPECT_EQ(reply(phone_of(300), "STOP", "wrong").status, 401);
  EXPECT_EQ(reply(phone_of(300), "STOP", "").status, 401);
  EXPECT_EQ(reply("5550", "STOP", "hook-secret-91").status, 400);
  auto stopped = reply(phone_of(300), "  stop ", "hook-secret-91");
  ASSERT_EQ(stopped.status, 200) << stopped.body;
  EXPECT_EQ(stopped.json().at("optedOut"), true);
  EXPECT_EQ(reply(phone_of(301), "See you there!", "hook-secret-91").json().at("optedOut"), false);

  EXPECT_EQ(owner.get(event_path(event, "/recipient-count")).json().at("count"), 2);
  auto second = owner.post(event_path(event), {{"message", "Second"}});
  ASSERT_EQ(second.status, 201) << second.body;
  EXPECT_EQ(second.json().at("recipientCount"), 2);
  EXPECT_EQ(second.json().at("optedOutCount"), 1);
  wait_until_done(owner, second.json().at("id"));
  const auto texts = blast_texts(outbox);
  EXPECT_EQ(texts.at(phone_of(300)), std::vector<std::string>{"First"});
  EXPECT_EQ(texts.at(phone_of(301)), (std::vector<std::string>{"First", "Second"}));

  EXPECT_EQ(reply(phone_of(300), "START", "hook-secret-91").json().at("optedOut"), false);
  EXPECT_EQ(owner.get(event_path(event, "/recipient-count")).json().at("count"), 3);

  server_process unset;
  EXPECT_EQ(http_client()
                .send("POST", unset.url("/api/sms/inbound"), R"({"from":"+15550171300","text":"STOP"})",
                      {"Content-Type: application/json", "X-Tavelo-Webhook-Secret: "})
                .status,
            503)
      << "no secret set: the webhook is off";
  std::filesystem::remove_all(dir);
}

TEST(TextBlasts, ABlastPastTheDailyCapIsRefusedWholeEvenWhenSentTogether) {
  server_process server(
      {.extra_args = {"--blast-daily-cap", "5"}, .database_url = std::nullopt, .sms_outbox = std::nullopt});
  organiser_api owner(server, "+15550170006");
  const std::int64_t event = owner.create_event("Capped night");
  guest_list guests(server);
  for (int i = 0; i < 3; ++i) guests.add(owner.user_id(), event, phone_of(400 + i), "Guest", nullptr);

  const std::string path = event_path(event);
  const std::string token = owner.tokens().access_token;
  auto answers = all_at_once(4, [&](int, http_client& client) {
    return client.post_json(server.url(path), {{"message", "Last call"}}, token);
  });
  int accepted = 0;
  for (const auto& a : answers) {
    if (a.status == 201) {
      ++accepted;
    } else {
      EXPECT_EQ(a.status, 429) << a.body;
      EXPECT_NE(a.message().find("at most 5"), std::string::npos) << a.body;
    }
  }
  EXPECT_EQ(accepted, 1) << "3 + 3 would pass 5";
  auto history = owner.get(path).json();
  ASSERT_EQ(history.size(), 1U);
  wait_until_done(owner, history.at(0).at("id"));
  EXPECT_EQ(server.messages_sent(), 3U + 1U) << "the accepted blast and the sign-in code, nothing of the refused";
}

TEST(TextBlasts, OnlyThoseWhoseRoleSendsBlastsMaySeeOrSendAnEventsBlasts) {
  server_process server;
  organiser_api owner(server, "+15550170007");
  organiser_api manager(server, "+15550170008");
  organiser_api door(server, "+15550170009");
  organiser_api stranger(server, "+15550170010");
  const std::int64_t event = owner.create_event("Team night");
  guest_list(server).add(owner.user_id(), event, phone_of(500), "Guest", nullptr);
  const std::string base = "/api/events/" + std::to_string(event);
  auto role_named = [&](const std::string& name) {
    for (const auto& role : owner.get(base + "/team/roles").json()) {
      if (role.at("name") == name) return role.at("id").get<std::int64_t>();
    }
    throw std::runtime_error("no role " + name);
  };
  for (auto [person, role] : {std::pair{&manager, "Manager"}, std::pair{&door, "Door staff"}}) {
    auto invited =
        owner.post(base + "/team/invite-user", {{"userId", person->user_id()}, {"roleId", role_named(role)}});
    ASSERT_EQ(invited.status, 201) << invited.body;
    auto accepted = person->post(
        "/api/team/invitations/" + std::to_string(invited.json().at("id").get<std::int64_t>()) + "/accept", {});
    ASSERT_EQ(accepted.status, 200) << accepted.body;
  }
  struct kase {
    organiser_api* who;
    int read;
    int send;
  };
  for (const auto& c : {kase{&manager, 200, 201}, kase{&door, 403, 403}, kase{&stranger, 404, 404}}) {
    EXPECT_EQ(c.who->get(event_path(event)).status, c.read);
    EXPECT_EQ(c.who->get(event_path(event, "/recipient-count")).status, c.read);
    EXPECT_EQ(c.who->post(event_path(event), {{"message", "Hello"}}).status, c.send);
  }
  // The manager's blast is the owner's: in the owner's history, against the owner's cap.
  EXPECT_EQ(owner.get("/api/text-blasts").json().size(), 1U);
  EXPECT_EQ(manager.get("/api/text-blasts").json().size(), 0U);
  EXPECT_EQ(manager.get("/api/text-blasts/recipient-count").json().at("count"), 0) << "the manager's own contacts";
}

}  // namespace
}  // namespace tavelo::testing
