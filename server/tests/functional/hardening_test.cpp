// Requests that once could stop, stall or fool the service: each case here broke it before.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "http_client.hpp"
#include "organiser_api.hpp"
#include "server_process.hpp"
#include "sign_in.hpp"
#include "store/database.hpp"

namespace tavelo::testing {
namespace {

using namespace std::chrono_literals;

// Reads the server's database directly, as an operator would, to see what really was stored.
std::int64_t count_rows(const server_process& server, const std::string& sql,
                        std::initializer_list<store::value> params = {}) {
  // Opened anew for each call, apart from the server's own connections. The first row is read
  // without checking for one, so the query has to return a row: COUNT always does, and a lookup by
  // id does when the id exists.
  auto db = store::open_database(server.database_url(), 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  auto conn = (*db)->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  auto rows = (*conn)->query(sql, params);
  if (!rows) throw std::runtime_error(describe(rows.error()));
  return rows->first().integer(0);
}

void run_script(const server_process& server, const std::string& sql) {
  auto db = store::open_database(server.database_url(), 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  auto conn = (*db)->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  // Takes a script of several statements and gives no rows back; the PostgreSQL trap below needs
  // that, since it creates a function and a trigger together.
  if (auto done = (*conn)->execute_script(sql); !done) throw std::runtime_error(describe(done.error()));
}

// Tells the two databases apart by the scheme of the URL, for the tests whose SQL differs between
// them.
bool on_postgres(const server_process& server) { return server.database_url().starts_with("postgres"); }

// A raw exchange: what a hand-written client sends, and everything the server answers until it closes
// (or the time runs out).
std::string raw_exchange(unsigned short port, const std::string& request, std::chrono::seconds limit = 5s) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    // An empty answer therefore means either that the connection was refused or that nothing
    // arrived in time.
    return {};
  }
  // The limit applies to each wait for data, not to the exchange as a whole.
  timeval tv{static_cast<time_t>(limit.count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  // Ends when the server closes (0) or on a timeout or error (-1). A request that leaves the
  // connection open therefore costs the full limit, which is why the requests below that should
  // succeed ask for Connection: close.
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return answer;
}

// Each refused value breaks one rule: a nested object, an array, a number, a text of 513
// characters, an invisible control character, something that is not an object, and 17 keys. A
// realistic device must still be accepted at the end.
TEST(Hardening, DeviceInfoIsAFlatObjectOfShortTexts) {
  server_process server;
  http_client client;
  const nlohmann::json refused[] = {
      {{"model", {{"nested", "object"}}}}, {{"model", nlohmann::json::array({"a"})}}, {{"model", 7}},
      {{"model", std::string(513, 'x')}},  {{"model", "bidi \u202e override"}},       "a string",
  };
  nlohmann::json too_many = nlohmann::json::object();
  for (int i = 0; i < 17; ++i) too_many["k" + std::to_string(i)] = "v";
  for (const auto& device : {refused[0], refused[1], refused[2], refused[3], refused[4], refused[5], too_many}) {
    // No code was requested for this number yet, so the sign-in could not succeed in any case. The
    // status alone would prove little, and the message has to name `deviceInfo` to show which
    // check refused it.
    auto answer = client.post_json(server.url("/api/auth/verify-otp"),
                                   {{"phoneNumber", "+15550104242"}, {"code", "123456"}, {"deviceInfo", device}});
    EXPECT_EQ(answer.status, 400) << device.dump();
    EXPECT_NE(answer.message().find("deviceInfo"), std::string::npos) << answer.body;
  }
  // What the interface sends still signs in.
  ASSERT_EQ(client.post_json(server.url("/api/auth/request-otp"), {{"phoneNumber", "+15550104242"}}).status, 200);
  // The null `model` matters: null is accepted where the number 7 was refused.
  auto ok = client.post_json(server.url("/api/auth/verify-otp"),
                             {{"phoneNumber", "+15550104242"},
                              {"code", server.last_code_for("+15550104242")},
                              {"deviceInfo",
                               {{"platform", "linux"},
                                {"userAgent",
                                 "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                 "Chrome/156.0.0.0 Safari/537.36 Tavelo/0.1.0"},
                                {"model", nullptr}}}});
  EXPECT_EQ(ok.status, 200) << ok.body;
}

// Covers the profile and the event name, so the rule is seen to hold on two separate paths.
TEST(Hardening, NamesAndTextsRefuseInvisibleAndBrokenCharacters) {
  server_process server;
  http_client client;
  const auto me = sign_in(server, client, "+15550104300");
  const std::string auth = "Authorization: Bearer " + me.access_token;
  // Bodies are written by hand: the JSON library refuses to produce broken UTF-8 itself.
  const std::string bad_texts[] = {
      "Ann\\u0000e", "Ann\\u001b[2J", "Ann\xe2\x80\xaegnp.exe", "Ann\xe2\x81\xa6x", "Ann\\u007f",
  };
  // Some of these texts carry JSON escapes that the server's parser turns into characters, others
  // carry the raw UTF-8 bytes. Both forms have to be refused, with the field named.
  for (const auto& text : bad_texts) {
    auto answer = client.send("PATCH", server.url("/api/auth/me"), R"({"firstName":")" + text + R"("})",
                              {"Content-Type: application/json", auth});
    EXPECT_EQ(answer.status, 400) << text;
    EXPECT_NE(answer.message().find("firstName"), std::string::npos) << answer.body;
  }
  // The last byte opens a two-byte sequence that the closing quote cuts short. Only the status is
  // checked here, as the body is not valid JSON and no field can be blamed.
  auto broken = client.send("PATCH", server.url("/api/auth/me"), "{\"firstName\":\"Ann\xc3\"}",
                            {"Content-Type: application/json", auth});
  EXPECT_EQ(broken.status, 400) << "broken UTF-8 is malformed JSON";
  // The start date is valid, so the character at the end of the name is the only thing wrong.
  auto event = client.post_json(server.url("/api/events"),
                                {{"name", "Launch\u202e"}, {"startDate", "2030-06-01T19:00:00.000Z"}}, me.access_token);
  EXPECT_EQ(event.status, 400) << event.body;
  EXPECT_NE(event.message().find("name"), std::string::npos) << event.body;
  // Line breaks and accents are ordinary text.
  auto fine = client.send("PATCH", server.url("/api/auth/me"),
                          nlohmann::json{{"bio", "Zoë\nthe second line"}, {"firstName", "東京"}}.dump(),
                          {"Content-Type: application/json", auth});
  EXPECT_EQ(fine.status, 200) << fine.body;
}

// A 200 answer alone would not show that anything was written. The row is counted only if its hash
// begins with the Argon2id prefix, so neither an empty column nor the plain password would pass.
TEST(Hardening, SetPasswordReallyStoresTheHash) {
  server_process server;
  http_client client;
  auto me = sign_in(server, client, "+15550104301");
  auto set =
      client.post_json(server.url("/api/auth/set-password"), {{"password", "correct horse battery"}}, me.access_token);
  ASSERT_EQ(set.status, 200) << set.body;
  EXPECT_EQ(
      count_rows(server, "SELECT COUNT(*) FROM users WHERE phone_number = $1 AND password_hash LIKE '$argon2id$%'",
                 {std::string("+15550104301")}),
      1);
}

// A failure after the code was accepted must not spend it: the sign-in is one transaction. The
// failure's database text stays in the log, with the request id, and out of the answer.
TEST(Hardening, AFailedSignInKeepsTheCodeAndHidesTheCause) {
  server_process server;
  http_client client;
  const std::string phone = "+15550104302";
  // Makes every insert into `sessions` fail with a text that is easy to search for. PostgreSQL
  // triggers have to call a function, while SQLite takes the statements in the trigger itself,
  // hence the two forms.
  const std::string trap =
      on_postgres(server)
          ? "CREATE FUNCTION refuse_session() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'secret_trap_detail'; END $$"
            " LANGUAGE plpgsql; CREATE TRIGGER refuse_session BEFORE INSERT ON sessions FOR EACH ROW EXECUTE FUNCTION"
            " refuse_session();"
          : "CREATE TRIGGER refuse_session BEFORE INSERT ON sessions BEGIN SELECT RAISE(ABORT, 'secret_trap_detail'); "
            "END;";
  run_script(server, trap);

  ASSERT_EQ(client.post_json(server.url("/api/auth/request-otp"), {{"phoneNumber", phone}}).status, 200);
  // Fetched once and used for both attempts; a second request for a code would hide whether the
  // first one had been spent.
  const std::string code = server.last_code_for(phone);
  auto failed = client.post_json(server.url("/api/auth/verify-otp"), {{"phoneNumber", phone}, {"code", code}});
  EXPECT_GE(failed.status, 500) << failed.body;
  EXPECT_EQ(failed.body.find("secret_trap_detail"), std::string::npos) << failed.body;
  // The table's name must stay out of the answer too, not only the trigger's text.
  EXPECT_EQ(failed.body.find("sessions"), std::string::npos) << failed.body;
  // The id in the answer is the only link from the client's failure to its cause in the log.
  const std::string id = failed.headers["x-request-id"];
  ASSERT_FALSE(id.empty());
  const std::string log = server.log();
  auto line = log.find("access id=" + id);
  ASSERT_NE(line, std::string::npos) << log;
  // Cut down to that one line, so the cause must stand beside this request's id and not just
  // somewhere in the log.
  EXPECT_NE(log.substr(line, log.find('\n', line) - line).find("secret_trap_detail"), std::string::npos) << log;

  // PostgreSQL needs the table's name to drop a trigger; SQLite does not take one.
  run_script(server, on_postgres(server) ? "DROP TRIGGER refuse_session ON sessions;" : "DROP TRIGGER refuse_session;");
  auto retried = client.post_json(server.url("/api/auth/verify-otp"), {{"phoneNumber", phone}, {"code", code}});
  EXPECT_EQ(retried.status, 200) << retried.body;
}

// Behind a trusted balancer, each client counts for itself; IPv6 clients count by their /64.
TEST(Hardening, TrustedProxiesNameTheClientForTheLimits) {
  server_process server({{"--trust-proxy", "127.0.0.0/8"}});
  http_client client;
  auto request_from = [&](const std::string& forwarded, int n) {
    // A new phone number for each request, so that only the address can bring the limit on.
    return client.send("POST", server.url("/api/auth/request-otp"),
                       nlohmann::json{{"phoneNumber", "+1555030" + std::to_string(1000 + n)}}.dump(),
                       {"Content-Type: application/json", "X-Forwarded-For: " + forwarded});
  };
  // The twenty addresses differ in their last group but share the first four, so together they use
  // up one client's allowance of 20. The next request from that /64 gets 429. Had the left-most
  // hop been counted, each request would have looked like a new client.
  int n = 0;
  for (int i = 0; i < 20; ++i) {
    // The left-most hop is the client's own claim; the right-most untrusted one counts.
    ASSERT_EQ(request_from("198.51.100." + std::to_string(i) + ", 2001:db8:1:2::" + std::to_string(i + 1), n++).status,
              200)
        << i;
  }
  EXPECT_EQ(request_from("2001:db8:1:2:ffff::9", n++).status, 429) << "same /64";
  EXPECT_EQ(request_from("2001:db8:1:3::1", n++).status, 200) << "another /64";
  EXPECT_EQ(request_from("203.0.113.7, 127.0.0.1", n++).status, 200) << "trusted hops are skipped";

  // Without the setting the header is ignored: every request is the peer's.
  server_process plain;
  http_client other;
  int accepted = 0;
  // Every request claims a different address, yet exactly 20 of the 21 pass: they all count
  // against the one real peer. If the header were believed, all 21 would pass.
  for (int i = 0; i < 21; ++i) {
    auto answer = other.send("POST", plain.url("/api/auth/request-otp"),
                             nlohmann::json{{"phoneNumber", "+1555031" + std::to_string(1000 + i)}}.dump(),
                             {"Content-Type: application/json", "X-Forwarded-For: 198.51.100." + std::to_string(i)});
    if (answer.status == 200) ++accepted;
  }
  EXPECT_EQ(accepted, 20);
}

// Views are written in groups: many at once from many addresses all count, exactly; unknown events
// and over-limit addresses write nothing but the throttle count.
TEST(Hardening, PageViewsCountExactlyUnderConcurrencyAndRefuseEarly) {
  server_process server({{"--trust-proxy", "127.0.0.1"}});
  organiser_api organiser(server, "+15550104303");
  const auto event = organiser.create_event("Group commit night");
  const std::string path = "/api/public/events/" + std::to_string(event) + "/view";

  // 8 writers with 40 views each make 320 views. Each writer has its own address and stays well
  // under the limit of 120 a minute, so none may be refused. `i % 5` gives each writer 5 visitor
  // ids, 40 visitors in all.
  constexpr int writers = 8;
  constexpr int views_each = 40;
  std::atomic<int> accepted{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    // `w` is captured by value because the loop changes it while the thread runs. Each thread also
    // has a client of its own.
    threads.emplace_back([&, w] {
      http_client c;
      for (int i = 0; i < views_each; ++i) {
        auto answer =
            c.send("POST", server.url(path), nlohmann::json{{"visitorId", fmt::format("v{}-{}", w, i % 5)}}.dump(),
                   {"Content-Type: application/json", fmt::format("X-Forwarded-For: 192.0.2.{}", w + 1)});
        if (answer.status == 201) ++accepted;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(accepted.load(), writers * views_each);
  // Read straight after the last answer, so a 201 must mean that the view is already stored, even
  // when it was written in a group. The event's counter and the rows in `link_views` are kept
  // separately and must agree.
  EXPECT_EQ(count_rows(server, "SELECT view_count FROM events WHERE id = $1", {event}), writers * views_each);
  EXPECT_EQ(count_rows(server, "SELECT visitor_count FROM events WHERE id = $1", {event}), writers * 5);
  EXPECT_EQ(count_rows(server, "SELECT COUNT(*) FROM link_views WHERE event_id = $1", {event}), writers * views_each);

  http_client c;
  for (int i = 0; i < 5; ++i) {
    auto unknown = c.send("POST", server.url("/api/public/events/987654/view"), R"({"visitorId":"x"})",
                          {"Content-Type: application/json", "X-Forwarded-For: 192.0.2.200"});
    EXPECT_EQ(unknown.status, 404);
  }
  // This address sent nothing but views of an unknown event, so a single row here would mean that
  // such requests cause writes.
  EXPECT_EQ(count_rows(server, "SELECT COUNT(*) FROM link_view_throttle WHERE client_address = '192.0.2.200'"), 0);

  // The limit counts per minute of the server's clock: the flood starts at the start of a minute,
  // so that it cannot straddle two and be counted half in each.
  const auto into_minute =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()) %
      std::chrono::minutes(1);
  // At 40.2 s into a minute this moves the clock on by 20.3 s, to half a second into the next one.
  // The sum uses the test's own clock, so an earlier advance in this test by anything but whole
  // minutes would spoil the alignment.
  server.advance_clock(std::chrono::minutes(1) - into_minute + std::chrono::milliseconds(500));
  int refused = 0;
  for (int i = 0; i < 130; ++i) {
    auto answer = c.send("POST", server.url(path), R"({"visitorId":"flood"})",
                         {"Content-Type: application/json", "X-Forwarded-For: 192.0.2.201"});
    if (answer.status == 429) ++refused;
  }
  // 130 requests less the 120 allowed in a minute. The refused ones must not add to the count
  // below either, which goes from 320 to 440.
  EXPECT_EQ(refused, 10);
  EXPECT_EQ(count_rows(server, "SELECT view_count FROM events WHERE id = $1", {event}), writers * views_each + 120);
}

TEST(Hardening, TransferEncodingMustEndInChunked) {
  server_process server;
  // None of these ends in `chunked`, so the server cannot tell where the body stops. It must
  // refuse the request and close the connection, since the leftover bytes could otherwise be read
  // as a new request.
  for (const char* coding : {"gzip", "chunked, gzip", "identity"}) {
    auto answer = raw_exchange(server.port(), std::string("POST /api/auth/request-otp HTTP/1.1\r\nHost: x\r\n"
                                                          "Content-Type: application/json\r\nTransfer-Encoding: ") +
                                                  coding + "\r\n\r\n{\"phoneNumber\":\"+15550104304\"}");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400")) << coding << ": " << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
  }
  // The size 1e is hexadecimal for the 30 bytes of the JSON that follows; it has to change if the
  // phone number's length does.
  auto chunked = raw_exchange(
      server.port(),
      "POST /api/auth/request-otp HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n1e\r\n{\"phoneNumber\":\"+15550104304\"}\r\n0\r\n\r\n");
  EXPECT_TRUE(chunked.starts_with("HTTP/1.1 200")) << chunked;
  // One message for all four requests: the three refused ones named the same number and sent
  // nothing.
  EXPECT_EQ(server.messages_sent(), 1u);
}

// Past the cap, new clients wait in the listen queue until a connection closes.
TEST(Hardening, ConnectionCapHoldsNewClientsBack) {
  server_process server({{"--max-connections", "3"}});
  // Connections that are opened and say nothing; each still takes one of the three places.
  std::vector<int> idle;
  for (int i = 0; i < 3; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(server.port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    idle.push_back(fd);
  }
  std::this_thread::sleep_for(300ms);  // let the server accept all three
  const std::string health = "GET /api/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  // The connect itself succeeds, because the kernel completes it while the client waits in the
  // listen queue. The empty answer comes from the one-second wait running out, so a short limit
  // keeps the test quick.
  EXPECT_EQ(raw_exchange(server.port(), health, 1s), "") << "a fourth client is not served while three are open";
  ::close(idle.back());
  idle.pop_back();
  // Closing one idle connection must be enough to get a new client served, with the other two
  // still open.
  EXPECT_TRUE(raw_exchange(server.port(), health, 5s).starts_with("HTTP/1.1 200"));
  for (int fd : idle) ::close(fd);
}

TEST(Hardening, ExpiredRowsArePruned) {
  server_process server({{"--prune-every", "1"}});
  http_client client;
  auto me = sign_in(server, client, "+15550104305");
  auto rotated = client.post_json(server.url("/api/auth/refresh"), {{"refreshToken", me.refresh_token}});
  ASSERT_EQ(rotated.status, 200);
  // The four counts are added into one number, which is 0 only when all four tables are empty.
  const char* counts =
      "SELECT (SELECT COUNT(*) FROM otp_codes) + (SELECT COUNT(*) FROM access_tokens) +"
      " (SELECT COUNT(*) FROM refresh_tokens) + (SELECT COUNT(*) FROM sessions)";
  // Without this check, tables that were empty from the start would pass the test.
  ASSERT_GT(count_rows(server, counts), 0);
  // The 31 days have to outlast the longest lifetime of the rows in the four tables; raise the
  // figure if one of those lifetimes grows beyond it.
  server.advance_clock(std::chrono::hours(24 * 31));
  // Starts at -1 so that the loop is entered and an unread count is not taken for success. Pruning
  // runs in the server's own time, so the count is polled for up to 100 times 100 ms, about ten
  // seconds.
  std::int64_t left = -1;
  for (int i = 0; i < 100 && left != 0; ++i) {
    std::this_thread::sleep_for(100ms);
    left = count_rows(server, counts);
  }
  EXPECT_EQ(left, 0);
  EXPECT_EQ(count_rows(server, "SELECT COUNT(*) FROM users"), 1) << "users are never pruned";
}

TEST(Hardening, RefusesToStartWithoutAnSmsSender) {
  // popen reads standard output only, so standard error is merged into it to catch the message.
  // The database path cannot be opened either, so finding the message about the sender shows that
  // this setting is checked whatever the state of the database.
  const std::string command =
      std::string(TAVELO_SERVER_BINARY) + " --listen 127.0.0.1:0 --db sqlite:/nonexistent/x.db 2>&1";
  FILE* out = ::popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
  // pclose waits for the server to exit and returns a wait status, from which WEXITSTATUS takes
  // the exit code.
  const int status = ::pclose(out);
  EXPECT_EQ(WEXITSTATUS(status), 1) << text;
  EXPECT_NE(text.find("no SMS sender configured"), std::string::npos) << text;
}

}  // namespace
}  // namespace tavelo::testing
