// What every request meets: CORS, body limits, JSON errors, routing, keep-alive and shutdown.
#include <gtest/gtest.h>

#include "http_client.hpp"
#include "server_process.hpp"

namespace tavelo::testing {
namespace {

constexpr const char* extra_origin = "http://localhost:3100";

class HttpCore : public ::testing::Test {
 protected:
  // Declared before the client, so it is destroyed after it and the client closes its connection
  // first.
  server_process server_{{{"--allow-origin", extra_origin}}};
  http_client client_;

  http_answer preflight(const std::string& origin, const std::string& method = "PATCH") {
    return client_.send("OPTIONS", server_.url("/api/auth/me"), {},
                        {"Origin: " + origin, "Access-Control-Request-Method: " + method,
                         "Access-Control-Request-Headers: authorization, content-type"});
  }
};

TEST_F(HttpCore, PreflightAnsweredForAllowedOrigins) {
  // The first origin is not among the start arguments and the second is, so this also shows that
  // adding an origin does not replace the one already allowed.
  for (const std::string origin : {"tavelo://localhost", extra_origin}) {
    auto answer = preflight(origin);
    EXPECT_LT(answer.status, 300) << origin;
    // operator[] yields an empty text for a missing header, so its absence fails the comparison
    // and does not throw. It also inserts the name, so has_header would then be true for it.
    EXPECT_EQ(answer.headers["access-control-allow-origin"], origin);
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
      EXPECT_NE(answer.headers["access-control-allow-methods"].find(method), std::string::npos) << method;
    }
    EXPECT_NE(answer.headers["access-control-allow-headers"].find("Authorization"), std::string::npos);
    EXPECT_NE(answer.headers["access-control-allow-headers"].find("Content-Type"), std::string::npos);
    // The answer differs by origin, and Vary tells caches not to reuse it for another one.
    EXPECT_NE(answer.headers["vary"].find("Origin"), std::string::npos);
  }
  auto simple = client_.send("GET", server_.url("/api/health"), {}, {"Origin: tavelo://localhost"});
  EXPECT_EQ(simple.headers["access-control-allow-origin"], "tavelo://localhost");
}

TEST_F(HttpCore, UnknownOriginGetsNoCorsHeaders) {
  auto pre = preflight("https://evil.example");
  EXPECT_FALSE(pre.has_header("access-control-allow-origin"));
  EXPECT_FALSE(pre.has_header("access-control-allow-methods"));
  auto simple = client_.send("GET", server_.url("/api/health"), {}, {"Origin: https://evil.example"});
  // The request itself still succeeds: it is the browser that withholds the answer from the page
  // when the header is missing.
  EXPECT_EQ(simple.status, 200);
  EXPECT_FALSE(simple.has_header("access-control-allow-origin"));
  EXPECT_NE(simple.headers["vary"].find("Origin"), std::string::npos);
}

TEST_F(HttpCore, BodiesBeyondOneMebibyteAreRefused) {
  constexpr std::size_t limit = 1024 * 1024;
  // The padding alone equals the limit, so the JSON around it takes the body over.
  std::string padding(limit, 'x');
  std::string too_big = R"({"phoneNumber":"+15550104242","pad":")" + padding + R"("})";
  auto answer = client_.send("POST", server_.url("/api/auth/request-otp"), too_big, {"Content-Type: application/json"});
  EXPECT_EQ(answer.status, 413);
  EXPECT_FALSE(answer.message().empty()) << answer.body;
  // A refused request must leave its line in the log too, with its status.
  EXPECT_NE(server_.log().find("POST /api/auth/request-otp 413"), std::string::npos) << server_.log();

  // Just under the limit is parsed (and then judged on its fields).
  std::string fits = R"({"phoneNumber":"12","pad":")" + std::string(limit - 64, 'x') + R"("})";
  auto small = client_.send("POST", server_.url("/api/auth/request-otp"), fits, {"Content-Type: application/json"});
  // The body is 1,048,541 bytes, 35 under the limit. A 400 and not a 413 shows that it passed the
  // size check and was turned down for its content.
  EXPECT_EQ(small.status, 400) << small.body;
}

TEST_F(HttpCore, JsonErrorsAreNamed) {
  struct kase {
    std::string body;
    const char* message_part;
  };
  // The first two cannot be parsed at all. The array is valid JSON of the wrong shape, and an
  // empty body is expected to get that same message and not the malformed one. The last is an
  // object with one field of the wrong type.
  const kase cases[] = {
      {R"({"phoneNumber": )", "Malformed JSON"},
      {"not json", "Malformed JSON"},
      {R"(["+15550104242"])", "JSON object"},
      {"", "JSON object"},
      {R"({"phoneNumber": ["+15550104242"]})", "'phoneNumber' must be a string"},
  };
  for (const auto& c : cases) {
    auto answer =
        client_.send("POST", server_.url("/api/auth/request-otp"), c.body, {"Content-Type: application/json"});
    EXPECT_EQ(answer.status, 400) << c.body;
    EXPECT_NE(answer.message().find(c.message_part), std::string::npos) << c.body << " -> " << answer.body;
  }
}

TEST_F(HttpCore, UnknownRoutesAndWrongMethods) {
  auto missing = client_.get(server_.url("/api/no-such-thing?x=1"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_FALSE(missing.message().empty());
  EXPECT_EQ(missing.message().find("x=1"), std::string::npos) << "the query string stays out of messages";

  auto wrong = client_.send("DELETE", server_.url("/api/auth/request-otp"));
  EXPECT_EQ(wrong.status, 405);
  EXPECT_FALSE(wrong.message().empty());
  // Compared as a whole, so accepting a second method on this route means changing the expected
  // text.
  EXPECT_EQ(wrong.headers["allow"], "POST");

  auto health = client_.get(server_.url("/api/health"));
  EXPECT_EQ(health.status, 200);
  EXPECT_TRUE(health.json().is_object()) << "every success carries a JSON body";
  EXPECT_FALSE(health.headers["x-request-id"].empty());
}

TEST_F(HttpCore, ConnectionsStayOpenBetweenRequests) {
  auto first = client_.get(server_.url("/api/health"));
  auto second = client_.get(server_.url("/api/health"));
  // GoogleTest builds a new fixture for each test, so this client has no earlier connection to
  // reuse and the first request must open one.
  EXPECT_EQ(first.new_connections, 1);
  EXPECT_EQ(second.new_connections, 0) << "keep-alive reuses the connection";
}

TEST_F(HttpCore, StopsCleanlyOnSigterm) {
  // An idle keep-alive connection must not hold the shutdown up.
  ASSERT_EQ(client_.get(server_.url("/api/health")).status, 200);
  // The client still exists here and may hold its connection open. The log is read only after
  // stop() returns, as the word searched for is expected from the shutdown.
  EXPECT_EQ(server_.stop(), 0);
  EXPECT_NE(server_.log().find("stopped"), std::string::npos) << server_.log();
}

}  // namespace
}  // namespace tavelo::testing
