// What was acknowledged survives a crash: write, kill -9, restart on the same file, read back.
#include <gtest/gtest.h>

#include "http_client.hpp"
#include "server_process.hpp"
#include "sign_in.hpp"

namespace tavelo::testing {
namespace {

TEST(Durability, AcknowledgedWritesSurviveKillNine) {
  server_process server;
  http_client client;
  auto s = sign_in(server, client, "+15550108000");
  auto saved =
      client.send("PUT", server.url("/api/users/profile"), R"({"userName":"still_here","bio":"after the crash"})",
                  {"Content-Type: application/json", "Authorization: Bearer " + s.access_token});
  ASSERT_EQ(saved.status, 200) << saved.body;
  auto rotated = client.post_json(server.url("/api/auth/refresh"), {{"refreshToken", s.refresh_token}});
  ASSERT_EQ(rotated.status, 200);

  server.kill_hard();
  server.start();

  http_client fresh;
  auto user = fresh.get(server.url("/api/auth/me"), rotated.json()["accessToken"]);
  ASSERT_EQ(user.status, 200) << user.body;
  EXPECT_EQ(user.json()["userName"], "still_here");
  EXPECT_EQ(user.json()["bio"], "after the crash");
  // The rotation was stored too: the traded token, past the replay grace, is recognised as reused.
  server.advance_clock(std::chrono::seconds(61));
  EXPECT_EQ(fresh.post_json(server.url("/api/auth/refresh"), {{"refreshToken", s.refresh_token}}).status, 401);
}

TEST(Demo, SeedsOrganiserAndAdministratorOnce) {
  server_process server({{"--demo"}});
  http_client client;
  auto organiser = sign_in(server, client, "+15550100100");
  EXPECT_EQ(organiser.user["isVerified"], true);
  EXPECT_FALSE(organiser.user["userName"].is_null());
  EXPECT_FALSE(organiser.user["firstName"].is_null());
  auto admin = sign_in(server, client, "+15550100999");
  EXPECT_EQ(admin.user["role"], "admin");

  ASSERT_EQ(client
                .send("PUT", server.url("/api/users/profile"), R"({"bio":"edited"})",
                      {"Content-Type: application/json", "Authorization: Bearer " + organiser.access_token})
                .status,
            200);
  EXPECT_EQ(server.stop(), 0);
  server.start();  // --demo again on a database that has users: nothing is reseeded
  auto again = client.get(server.url("/api/auth/me"), organiser.access_token);
  EXPECT_EQ(again.json()["bio"], "edited");
}

}  // namespace
}  // namespace tavelo::testing
