// The signed-in devices of a user, and signing one of them out from another.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "organiser_api.hpp"

namespace tavelo::testing {
namespace {

// A number may ask for a new code only this long after the last one.
constexpr auto resend_wait = std::chrono::seconds(31);

// Signs in as a device that describes itself, as the desktop app and browsers do.
session sign_in_as(server_process& server, http_client& client, const std::string& phone,
                   const nlohmann::json& device) {
  auto requested = client.post_json(server.url("/api/auth/request-otp"), {{"phoneNumber", phone}});
  if (requested.status != 200) throw std::runtime_error("request-otp: " + requested.body);
  // The code is read from the server's SMS outbox, so the request above must have succeeded first.
  auto verified =
      client.post_json(server.url("/api/auth/verify-otp"),
                       {{"phoneNumber", phone}, {"code", server.last_code_for(phone)}, {"deviceInfo", device}});
  if (verified.status != 200) throw std::runtime_error("verify-otp: " + verified.body);
  auto answer = verified.json();
  return {answer.at("accessToken"), answer.at("refreshToken"), answer.at("user")};
}

// The list as the device of `s` sees it; isCurrent depends on whose access token asks.
nlohmann::json sessions_of(server_process& server, http_client& client, const session& s) {
  auto answer = client.get(server.url("/api/auth/sessions"), s.access_token);
  if (answer.status != 200) throw std::runtime_error("sessions: " + answer.body);
  return answer.json().at("sessions");
}

// dump() turns the JSON number into its digits for the path. The answer is returned unchecked,
// because most callers expect a refusal.
http_answer revoke(server_process& server, http_client& client, const session& s, const nlohmann::json& id) {
  return client.send("DELETE", server.url("/api/auth/sessions/" + id.dump()), {},
                     {"Authorization: Bearer " + s.access_token});
}

TEST(SocialSessions, ListsTheLiveSessionsAndSignsOutAnotherAtOnce) {
  server_process server;
  http_client client;
  const std::string phone = "+15550121000";
  const nlohmann::json laptop = {{"platform", "linux"}, {"deviceType", "desktop"}, {"userAgent", "Tavelo/1.0"}};
  const nlohmann::json office = {{"platform", "web"}, {"deviceType", "web"}, {"userAgent", "Chromium"}};
  auto mine = sign_in_as(server, client, phone, laptop);
  // The second sign-in uses the same number and has to wait for a new code; the other user below
  // has a different number and need not.
  server.advance_clock(resend_wait);
  auto shared = sign_in_as(server, client, phone, office);
  auto someone = sign_in_as(server, client, "+15550121001", office);

  auto listed = sessions_of(server, client, mine);
  ASSERT_EQ(listed.size(), 2u) << listed.dump();
  EXPECT_EQ(listed[0]["deviceInfo"], office) << "most recently used first";
  EXPECT_EQ(listed[0]["isCurrent"], false);
  EXPECT_EQ(listed[1]["deviceInfo"], laptop);
  EXPECT_EQ(listed[1]["isCurrent"], true);
  // The clock was moved 31 s between the two sign-ins, so the times differ by at least 31000 ms.
  EXPECT_GE(
      parse_iso_ms(listed[0]["createdAt"].get<std::string>()) - parse_iso_ms(listed[1]["createdAt"].get<std::string>()),
      std::chrono::milliseconds(resend_wait).count());
  // The list was asked for with this session's access token, so equal times show that such a
  // request does not count as a use.
  EXPECT_EQ(listed[1]["createdAt"], listed[1]["lastUsedAt"]);
  EXPECT_EQ(sessions_of(server, client, shared)[0]["isCurrent"], true);
  // Copied, because `listed` is assigned again below.
  const auto current_id = listed[1]["id"];
  const auto shared_id = listed[0]["id"];

  // A refresh is a use: the refreshed session moves to the top.
  server.advance_clock(std::chrono::seconds(5));
  auto refreshed = client.post_json(server.url("/api/auth/refresh"), {{"refreshToken", mine.refresh_token}});
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  // The refresh hands out a new pair, and the later requests use it; the session keeps its id, as
  // the check below shows.
  mine.access_token = refreshed.json().at("accessToken");
  mine.refresh_token = refreshed.json().at("refreshToken");
  listed = sessions_of(server, client, mine);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["id"], current_id);
  EXPECT_GT(parse_iso_ms(listed[0]["lastUsedAt"].get<std::string>()),
            parse_iso_ms(listed[0]["createdAt"].get<std::string>()));

  struct kase {
    const char* what;
    nlohmann::json id;
    long status;
  };
  // Another user's session gets the same 404 as one that does not exist, so the answer does not
  // reveal which ids are taken.
  const kase refused[] = {
      {"the session in use", current_id, 400},
      {"another user's session", sessions_of(server, client, someone)[0]["id"], 404},
      {"an unknown session", 999999, 404},
  };
  for (const auto& c : refused) {
    auto answer = revoke(server, client, mine, c.id);
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
  }
  // The refusal points the user to the action that does end the session in use.
  EXPECT_NE(revoke(server, client, mine, current_id).message().find("Log Out"), std::string::npos);
  EXPECT_EQ(client.get(server.url("/api/auth/me"), someone.access_token).status, 200) << "the other user is untouched";

  auto done = revoke(server, client, mine, shared_id);
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(done.json(), (nlohmann::json{{"revoked", true}}));
  // At once: the access token that was valid a moment ago, and the refresh token.
  EXPECT_EQ(client.get(server.url("/api/auth/me"), shared.access_token).status, 401);
  // Both tokens have to be tried: a refresh token that still worked would let the device fetch a
  // new access token.
  EXPECT_EQ(client.post_json(server.url("/api/auth/refresh"), {{"refreshToken", shared.refresh_token}}).status, 401);
  EXPECT_EQ(client.get(server.url("/api/auth/me"), mine.access_token).status, 200);
  listed = sessions_of(server, client, mine);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], current_id);
  // A repeated sign-out finds nothing left to revoke, so it is a 404 and not a second success.
  EXPECT_EQ(revoke(server, client, mine, shared_id).status, 404) << "signed out already";
}

TEST(SocialSessions, ExpiredAndRevokedSessionsAreNotListed) {
  server_process server;
  http_client client;
  const std::string phone = "+15550121100";
  const nlohmann::json device = {{"platform", "web"}};
  auto forgotten = sign_in_as(server, client, phone, device);
  // Past the refresh token's lifetime: that device is signed out, whether or not it knows it.
  server.advance_clock(std::chrono::hours(24 * 31));
  auto current = sign_in_as(server, client, phone, device);
  auto listed = sessions_of(server, client, current);
  // Both sign-ins used the same number, so a single entry means the expired session was left out.
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0]["isCurrent"], true);

  // A session ended by the reuse of a traded refresh token is gone from the list too.
  server.advance_clock(resend_wait);
  auto other = sign_in_as(server, client, phone, device);
  // Trades the token twice, so that the one replayed below is two generations old and a newer one
  // exists for the same session.
  auto traded = client.post_json(server.url("/api/auth/refresh"), {{"refreshToken", other.refresh_token}});
  ASSERT_EQ(traded.status, 200);
  auto next = client.post_json(server.url("/api/auth/refresh"), {{"refreshToken", traded.json()["refreshToken"]}});
  ASSERT_EQ(next.status, 200);
  server.advance_clock(std::chrono::minutes(2));
  // The replay is refused and also ends the whole session, including the newest token pair, which
  // is why the list below is back to one entry.
  ASSERT_EQ(client.post_json(server.url("/api/auth/refresh"), {{"refreshToken", other.refresh_token}}).status, 401);
  listed = sessions_of(server, client, current);
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0]["isCurrent"], true);
  // The forgotten device's access token is refused as well, not just left out of the list.
  EXPECT_EQ(client.get(server.url("/api/auth/sessions"), forgotten.access_token).status, 401);
}

}  // namespace
}  // namespace tavelo::testing
