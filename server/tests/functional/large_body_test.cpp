// Routes that take large bodies (contact imports, picture uploads) read them only for a caller the
// route accepts: without a valid bearer token the answer comes before a byte of the body is sent,
// so that unauthenticated clients cannot make the server hold megabytes.
#include <gtest/gtest.h>

#include <optional>

#include "http_client.hpp"
#include "raw_connection.hpp"
#include "server_process.hpp"
#include "sign_in.hpp"

namespace tavelo::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* import_path = "/api/owner-contacts/import";
// Past the JSON routes' limit of 1 MiB, within the contact import's 8 MiB and a picture's 5 MiB.
constexpr std::size_t import_bytes = 8 * 1024 * 1024;
constexpr std::size_t picture_bytes = 4 * 1024 * 1024;
constexpr const char* desktop_origin = "tavelo://localhost";

// The header of a request whose body is declared and never sent; no length means chunked.
std::string head(const std::string& request_line, const std::string& extra_fields,
                 std::optional<std::size_t> length = import_bytes) {
  std::string framing =
      length ? "Content-Length: " + std::to_string(*length) + "\r\n" : "Transfer-Encoding: chunked\r\n";
  return request_line + " HTTP/1.1\r\nHost: x\r\nOrigin: " + desktop_origin + "\r\nContent-Type: application/json\r\n" +
         framing + extra_fields + "\r\n";
}

TEST(LargeBodies, AreRefusedBeforeTheBodyWithoutACallerTheRouteTakes) {
  server_process server;
  struct refusal {
    const char* name;
    std::string head;
    const char* status_line;
  };
  const std::string post = std::string("POST ") + import_path;
  const refusal cases[] = {
      {"no bearer token", head(post, ""), "HTTP/1.1 401"},
      {"a token that is no session", head(post, "Authorization: Bearer not-a-session\r\n"), "HTTP/1.1 401"},
      {"no token, asking to continue first", head(post, "Expect: 100-continue\r\n"), "HTTP/1.1 401"},
      {"no token, a chunked body", head(post, "", std::nullopt), "HTTP/1.1 401"},
      {"no route under a large-body prefix", head("PUT /api/uploads/no/such/route", "", picture_bytes), "HTTP/1.1 404"},
      {"an upload address nobody was given",
       head("PUT /api/uploads/0123456789abcdef0123456789abcdef?token=guess", "", picture_bytes), "HTTP/1.1 404"},
  };
  for (const auto& c : cases) {
    raw_connection conn(server.port());
    ASSERT_TRUE(conn.send(c.head)) << c.name;
    auto answer = conn.read_until_closed(3s);
    EXPECT_TRUE(answer.starts_with(c.status_line)) << c.name << ": " << answer;
    EXPECT_TRUE(conn.closed()) << c.name << ": the connection stays open for a body nobody will read";
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.name;
    EXPECT_NE(answer.find("\"message\":"), std::string::npos) << c.name;
    // The desktop interface must be able to read the refusal, to renew its token.
    EXPECT_NE(answer.find(std::string("Access-Control-Allow-Origin: ") + desktop_origin), std::string::npos) << c.name;
  }
}

TEST(LargeBodies, ASignedInCallerStillSendsOne) {
  server_process server;
  http_client client;
  auto me = sign_in(server, client, "+15550141000");

  // A header with a valid token is let through to its body: nothing comes back before the body does.
  raw_connection waiting(server.port());
  waiting.send(head(std::string("POST ") + import_path, "Authorization: Bearer " + me.access_token + "\r\n"));
  EXPECT_EQ(waiting.read_until_closed(1s), "");
  EXPECT_FALSE(waiting.closed());

  std::string body = R"({"csv":"Name,Phone\nAda Lovelace,5550141101\nGrace Hopper,5550141102\n"})";
  body.resize(import_bytes - 1024, ' ');
  auto imported = client.send("POST", server.url(import_path), body,
                              {"Content-Type: application/json", "Authorization: Bearer " + me.access_token});
  ASSERT_EQ(imported.status, 200) << imported.body;
  EXPECT_EQ(imported.json().at("added"), 2);
}

// Upload addresses carry their own token instead of a bearer: it is checked from the header too.
TEST(LargeBodies, AnUploadAddressIsCheckedBeforeItsBody) {
  server_process server;
  http_client client;
  auto me = sign_in(server, client, "+15550141001");
  auto ticket = client.send("POST", server.url("/api/uploads/presigned-url"),
                            R"({"contentType":"image/jpeg","fileName":"door.jpg"})",
                            {"Content-Type: application/json", "Authorization: Bearer " + me.access_token});
  ASSERT_EQ(ticket.status, 200) << ticket.body;
  const std::string address = ticket.json().at("presignedUrl");
  const std::string target = address.substr(address.find("/api/uploads/"));
  const std::string wrong_token = target.substr(0, target.find("token=") + 6) + "not-the-token";

  auto sent_head = [&](const std::string& path, const char* type) {
    return "PUT " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(picture_bytes) + "\r\n\r\n";
  };
  struct kase {
    const char* name;
    std::string head;
    const char* status_line;
  };
  const kase refused[] = {
      {"a token that is not the address's", sent_head(wrong_token, "image/jpeg"), "HTTP/1.1 403"},
      {"another type than the one declared", sent_head(target, "image/png"), "HTTP/1.1 415"},
  };
  for (const auto& c : refused) {
    raw_connection conn(server.port());
    ASSERT_TRUE(conn.send(c.head)) << c.name;
    auto answer = conn.read_until_closed(3s);
    EXPECT_TRUE(answer.starts_with(c.status_line)) << c.name << ": " << answer;
    EXPECT_TRUE(conn.closed()) << c.name;
  }

  // The address as given is let through to its body.
  raw_connection waiting(server.port());
  waiting.send(sent_head(target, "image/jpeg"));
  EXPECT_EQ(waiting.read_until_closed(1s), "");
  EXPECT_FALSE(waiting.closed());
}

}  // namespace
}  // namespace tavelo::testing
