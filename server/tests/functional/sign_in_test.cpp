// The phone sign-in: codes through the outbox, tokens, refresh rotation, expiry and throttling.
#include <gtest/gtest.h>

#include "http_client.hpp"
#include "server_process.hpp"
#include "sign_in.hpp"

namespace tavelo::testing {
namespace {

using namespace std::chrono_literals;
// Default number for the helpers below. Tests that need a second user or an unused number pass
// their own.
constexpr const char* phone = "+15550104242";

// GoogleTest builds a new fixture object for every TEST_F, so no test sees another's codes,
// throttling counts or clock. Members are destroyed in reverse order, which means client_ goes
// before server_.
class SignIn : public ::testing::Test {
 protected:
  // Returns the answer whatever its status, where sign_in throws on anything but 200, so a test
  // can assert on refusals such as 429.
  http_answer request_code(const std::string& number = phone) {
    return client_.post_json(server_.url("/api/auth/request-otp"), {{"phoneNumber", number}});
  }
  // Sends a shorter deviceInfo than sign_in does, with the platform alone, so these tests also
  // show that the other two fields may be left out.
  http_answer verify(const std::string& code, const std::string& number = phone) {
    return client_.post_json(server_.url("/api/auth/verify-otp"),
                             {{"phoneNumber", number}, {"code", code}, {"deviceInfo", {{"platform", "web"}}}});
  }
  http_answer refresh(const std::string& token) {
    return client_.post_json(server_.url("/api/auth/refresh"), {{"refreshToken", token}});
  }
  http_answer me(const std::string& token) { return client_.get(server_.url("/api/auth/me"), token); }

  // Yields a code that is wrong but well formed, so that a refusal comes from the mismatch and not
  // from the six-digit check. "000000" gives "000001", and every other code gives "000000".
  static std::string other_code(const std::string& code) { return code == "000000" ? "000001" : "000000"; }

  server_process server_;
  http_client client_;
};

TEST_F(SignIn, WholeFlowWithTheCodeFromTheOutbox) {
  auto sent = request_code();
  ASSERT_EQ(sent.status, 200) << sent.body;
  ASSERT_TRUE(sent.json().is_object());
  std::string code = server_.last_code_for(phone);
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(sent.body.find(code), std::string::npos) << "the code must not appear in the answer";

  auto verified = verify(code);
  ASSERT_EQ(verified.status, 200) << verified.body;
  auto answer = verified.json();
  std::string access = answer.at("accessToken");
  std::string refresh_token = answer.at("refreshToken");
  EXPECT_GE(access.size(), 43u);
  EXPECT_NE(access, refresh_token);
  EXPECT_EQ(answer.at("user").at("phoneNumber"), phone);

  auto profile = me(access);
  ASSERT_EQ(profile.status, 200) << profile.body;
  auto user = profile.json();
  for (const char* field :
       {"id", "firstName", "lastName", "userName", "email", "bio", "phoneNumber", "role", "isVerified", "avatar"}) {
    EXPECT_TRUE(user.contains(field)) << field << " missing from " << user.dump();
  }
  EXPECT_EQ(user["role"], "user");
  EXPECT_EQ(user["isVerified"], false);

  // The same code cannot be used twice, and a second sign-in finds the same user.
  EXPECT_EQ(verify(code).status, 400);
  // A second request straight after the first would be refused with 429, as
  // CodesAreThrottledPerNumber shows; 31 seconds is enough to get past that.
  server_.advance_clock(31s);
  ASSERT_EQ(request_code().status, 200);
  auto again = verify(server_.last_code_for(phone));
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.json()["user"]["id"], user["id"]);

  // Read after both sign-ins so that the log covers the whole flow. The last check looks for a
  // line that must be there, because the two searches for absent text would also pass on an empty
  // log.
  std::string log = server_.log();
  EXPECT_EQ(log.find(code), std::string::npos) << "codes never reach the log";
  EXPECT_EQ(log.find(access), std::string::npos) << "tokens never reach the log";
  EXPECT_NE(log.find("POST /api/auth/verify-otp 200"), std::string::npos) << log;
}

TEST_F(SignIn, RefreshRotatesAndAReusedTokenRevokesTheSession) {
  auto first = sign_in(server_, client_, phone);

  // Three generations follow: the sign-in's token buys next_refresh, and next_refresh buys the
  // third pair. Replaying the first token is then two steps behind, not the one step the grace
  // allows.
  auto rotated = refresh(first.refresh_token);
  ASSERT_EQ(rotated.status, 200) << rotated.body;
  std::string access = rotated.json().at("accessToken");
  std::string next_refresh = rotated.json().at("refreshToken");
  EXPECT_NE(next_refresh, first.refresh_token);
  EXPECT_NE(access, first.access_token);
  EXPECT_EQ(me(access).status, 200);
  auto third = refresh(next_refresh);
  ASSERT_EQ(third.status, 200) << third.body;

  // The first token again, after its successor was traded: someone holds a copy, so the session
  // ends for everyone.
  auto reused = refresh(first.refresh_token);
  EXPECT_EQ(reused.status, 401);
  EXPECT_FALSE(reused.message().empty());
  // Even the newest pair, which was never reused, must stop working: both its refresh token and
  // its access token are refused.
  EXPECT_EQ(refresh(third.json().at("refreshToken")).status, 401);
  auto after = me(third.json().at("accessToken"));
  EXPECT_EQ(after.status, 401);
  EXPECT_FALSE(after.message().empty());

  // Other sessions of the same user are untouched.
  auto other = sign_in(server_, client_, "+15550104243");
  EXPECT_EQ(me(other.access_token).status, 200);
}

// A refresh answer lost on the way (or two windows on one keyring): the token just traded, sent
// again within the grace, answers the same new pair once; a second replay, or one after the grace,
// revokes the session.
TEST_F(SignIn, TheJustTradedRefreshTokenGetsTheSamePairOnceWithinTheGrace) {
  auto first = sign_in(server_, client_, phone);
  auto rotated = refresh(first.refresh_token);
  ASSERT_EQ(rotated.status, 200) << rotated.body;
  // Still inside the grace. With the 61 seconds used further down, this test places the end of the
  // grace between 50 and 61 seconds after the trade.
  server_.advance_clock(50s);
  auto replayed = refresh(first.refresh_token);
  ASSERT_EQ(replayed.status, 200) << replayed.body;
  EXPECT_EQ(replayed.json().at("accessToken"), rotated.json().at("accessToken"));
  EXPECT_EQ(replayed.json().at("refreshToken"), rotated.json().at("refreshToken"));
  EXPECT_EQ(me(replayed.json().at("accessToken")).status, 200);

  // The replay above used up the one repeat, so this one revokes the session, and the access token
  // that worked a moment ago is refused on the next line.
  EXPECT_EQ(refresh(first.refresh_token).status, 401) << "only once";
  EXPECT_EQ(me(rotated.json().at("accessToken")).status, 401);

  // A new user and session are needed because the first session is revoked by now. Here the first
  // replay comes after the grace, so lateness alone must cause the 401.
  auto second = sign_in(server_, client_, "+15550104244");
  ASSERT_EQ(refresh(second.refresh_token).status, 200);
  server_.advance_clock(61s);
  EXPECT_EQ(refresh(second.refresh_token).status, 401) << "after the grace";
}

TEST_F(SignIn, TokensAndCodesExpire) {
  auto s = sign_in(server_, client_, phone);
  // Long enough for the access token to lapse but not the refresh token, which still buys a new
  // pair below. The message has to say "expired", so the client can tell this from an invalid
  // token.
  server_.advance_clock(16min);
  auto expired = me(s.access_token);
  EXPECT_EQ(expired.status, 401);
  EXPECT_NE(expired.message().find("expired"), std::string::npos) << expired.body;

  auto renewed = refresh(s.refresh_token);
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  EXPECT_EQ(me(renewed.json()["accessToken"]).status, 200);

  // The 31 days run from the renewal just above, so this checks the lifetime of the renewed token
  // and not that of the original one.
  server_.advance_clock(std::chrono::hours(24 * 31));
  EXPECT_EQ(refresh(renewed.json()["refreshToken"]).status, 401);

  ASSERT_EQ(request_code().status, 200);
  std::string code = server_.last_code_for(phone);
  // One second past five minutes. The code is the right one and was never tried, so age is the
  // only reason left for refusing it.
  server_.advance_clock(5min + 1s);
  auto late = verify(code);
  EXPECT_EQ(late.status, 400);
  EXPECT_NE(late.message().find("expired"), std::string::npos) << late.body;
}

TEST_F(SignIn, CodesAreThrottledPerNumber) {
  ASSERT_EQ(request_code().status, 200);
  auto too_soon = request_code();
  EXPECT_EQ(too_soon.status, 429);
  EXPECT_NE(too_soon.message().find("Too many requests"), std::string::npos) << too_soon.body;

  // Starts at 2 because the request at the top of the test was the first code. Each step waits out
  // the short pause between codes, leaving the count per number as the only limit that can be
  // reached.
  for (int i = 2; i <= 5; ++i) {
    server_.advance_clock(31s);
    ASSERT_EQ(request_code().status, 200) << "code " << i;
  }
  // The same 31 seconds that let the earlier requests through, so the sixth is refused for the
  // number of codes and not for coming too soon.
  server_.advance_clock(31s);
  auto sixth = request_code();
  EXPECT_EQ(sixth.status, 429);
  EXPECT_NE(sixth.message().find("Too many requests"), std::string::npos) << sixth.body;
  // Seven requests were made and two refused; a refused request must not send a message.
  EXPECT_EQ(server_.messages_sent(), 5u);

  server_.advance_clock(1h);
  EXPECT_EQ(request_code().status, 200);
}

TEST_F(SignIn, CodesAreThrottledPerClientAddress) {
  int accepted = 0;
  http_answer last;
  for (int i = 0; i < 25; ++i) {
    // A different number each time, from +15550201000 to +15550201024, keeps the limit per number
    // out of play. The loop stops at the first refusal, so last holds the answer to the 21st
    // request when 20 were accepted.
    last = request_code("+1555020" + std::to_string(1000 + i));
    if (last.status != 200) break;
    ++accepted;
  }
  EXPECT_EQ(accepted, 20);
  EXPECT_EQ(last.status, 429);
  EXPECT_NE(last.message().find("Too many requests"), std::string::npos) << last.body;
}

TEST_F(SignIn, FiveWrongAttemptsKillTheCode) {
  ASSERT_EQ(request_code().status, 200);
  std::string code = server_.last_code_for(phone);
  // Each wrong try is answered with a plain 400. What the five did together shows only afterwards,
  // when the correct code is refused too and the message asks for a new one.
  for (int i = 0; i < 5; ++i) {
    auto wrong = verify(other_code(code));
    ASSERT_EQ(wrong.status, 400);
    EXPECT_FALSE(wrong.message().empty());
  }
  auto right_but_dead = verify(code);
  EXPECT_EQ(right_but_dead.status, 400);
  EXPECT_NE(right_but_dead.message().find("request a new code"), std::string::npos) << right_but_dead.body;

  // A new code works again.
  server_.advance_clock(31s);
  ASSERT_EQ(request_code().status, 200);
  EXPECT_EQ(verify(server_.last_code_for(phone)).status, 200);
}

TEST_F(SignIn, RejectsMalformedInput) {
  struct kase {
    const char* path;
    nlohmann::json body;
    const char* message_part;
  };
  // Each row breaks one rule, and message_part must occur somewhere in the answer's message. No
  // code was ever requested here, so the verify-otp rows also show that the shape of the input is
  // checked before any stored code matters.
  const kase cases[] = {
      {"/api/auth/request-otp", {{"phoneNumber", "5550104242"}}, "international format"},
      {"/api/auth/request-otp", {{"phoneNumber", "+1234567"}}, "international format"},
      {"/api/auth/request-otp", {{"phoneNumber", "+015550104242"}}, "international format"},
      {"/api/auth/request-otp", {{"phoneNumber", 15550104242}}, "'phoneNumber' must be a string"},
      {"/api/auth/request-otp", nlohmann::json::object(), "'phoneNumber' is required"},
      {"/api/auth/verify-otp", {{"phoneNumber", phone}, {"code", "12345"}}, "6 digits"},
      {"/api/auth/verify-otp", {{"phoneNumber", phone}, {"code", "12a456"}}, "6 digits"},
      {"/api/auth/verify-otp", {{"phoneNumber", phone}, {"code", "123456"}, {"deviceInfo", "web"}}, "'deviceInfo'"},
      {"/api/auth/refresh", {{"refreshToken", 7}}, "'refreshToken' must be a string"},
  };
  for (const auto& c : cases) {
    auto answer = client_.post_json(server_.url(c.path), c.body);
    EXPECT_EQ(answer.status, 400) << c.path << " " << c.body.dump();
    EXPECT_NE(answer.message().find(c.message_part), std::string::npos) << answer.body;
  }
  // None of the refused request-otp calls may have sent a code.
  EXPECT_EQ(server_.messages_sent(), 0u);
}

TEST_F(SignIn, BearerCheckNamesTheProblem) {
  struct kase {
    std::vector<std::string> headers;
    const char* message_part;
  };
  const kase cases[] = {
      {{}, "Authentication required"},
      {{"Authorization: Basic abc"}, "Authentication required"},
      {{"Authorization: Bearer not-a-token"}, "Invalid access token"},
  };
  for (const auto& c : cases) {
    // Uses send because me() takes a token, while these cases need no header at all or a scheme
    // other than Bearer. A missing header and a Basic header must get the same message.
    auto answer = client_.send("GET", server_.url("/api/auth/me"), {}, c.headers);
    EXPECT_EQ(answer.status, 401);
    EXPECT_NE(answer.message().find(c.message_part), std::string::npos) << answer.body;
  }
}

}  // namespace
}  // namespace tavelo::testing
