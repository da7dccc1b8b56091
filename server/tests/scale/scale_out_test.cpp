// Two instances on one PostgreSQL behind nginx: sessions, throttles and acknowledged writes are
// shared through the database, and losing one instance loses nothing that was acknowledged.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "concurrent_requests.hpp"
#include "http_client.hpp"
#include "nginx_balancer.hpp"
#include "postgres_cluster.hpp"
#include "server_process.hpp"
#include "sign_in.hpp"

namespace tavelo::testing {
namespace {

// Mirrors the server's one-time-code rules that these tests push against.
constexpr int max_wrong_attempts = 5;
constexpr int max_codes_per_address_per_hour = 20;

// The write load: bounded in count and in time, on loopback only.
constexpr int writers = 4;
constexpr int max_writes_per_writer = 60;
constexpr auto load_limit = std::chrono::seconds(30);
constexpr int acknowledged_before_kill = 30;

class ScaleOut : public ::testing::Test {
 protected:
  ScaleOut()
      : shared_({shared_postgres().create_database(), outbox_dir() / "outbox.jsonl"}),
        a_(server_options{{}, shared_.database_url, shared_.outbox}),
        b_(server_options{{}, shared_.database_url, shared_.outbox}),
        balancer_({a_.port(), b_.port()}) {}
  ~ScaleOut() override { std::filesystem::remove_all(shared_.outbox.parent_path()); }

  static std::filesystem::path outbox_dir() {
    auto dir = std::filesystem::temp_directory_path() /
               ("tavelo-scale-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(dir);
    return dir;
  }

  struct shared {
    std::string database_url;
    std::filesystem::path outbox;
  };
  static inline std::atomic<int> counter_{0};
  shared shared_;
  server_process a_;
  server_process b_;
  nginx_balancer balancer_;
};

TEST_F(ScaleOut, SessionsAreSharedBetweenInstances) {
  http_client client;
  auto s = sign_in(a_, client, "+15550107001");
  auto rotated = client.post_json(b_.url("/api/auth/refresh"), {{"refreshToken", s.refresh_token}});
  ASSERT_EQ(rotated.status, 200) << rotated.body;
  auto me = client.get(a_.url("/api/auth/me"), rotated.json()["accessToken"]);
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(me.json()["phoneNumber"], "+15550107001");

  // The other instance knows the trade: the traded token, sent again within the grace, answers the
  // same pair once; a second reuse ends the session on both.
  auto replayed = client.post_json(a_.url("/api/auth/refresh"), {{"refreshToken", s.refresh_token}});
  ASSERT_EQ(replayed.status, 200) << replayed.body;
  EXPECT_EQ(replayed.json()["refreshToken"], rotated.json()["refreshToken"]);
  EXPECT_EQ(client.post_json(a_.url("/api/auth/refresh"), {{"refreshToken", s.refresh_token}}).status, 401);
  EXPECT_EQ(client.get(b_.url("/api/auth/me"), rotated.json()["accessToken"]).status, 401);

  // The balancer alternates: request ids carry a per-process prefix.
  std::set<std::string> prefixes;
  for (int i = 0; i < 4; ++i) {
    auto health = client.get(balancer_.url("/api/health"));
    ASSERT_EQ(health.status, 200);
    std::string id = health.headers["x-request-id"];
    prefixes.insert(id.substr(0, id.find('-')));
  }
  EXPECT_EQ(prefixes.size(), 2u);
}

TEST_F(ScaleOut, CodeThrottlesCountRequestsThroughBothInstances) {
  const std::string phone = "+15550107002";
  ASSERT_EQ(http_client().post_json(a_.url("/api/auth/request-otp"), {{"phoneNumber", phone}}).status, 200);
  std::string code = a_.last_code_for(phone);
  std::string wrong = fmt::format("{:06}", (std::stoi(code) + 1) % 1'000'000);

  // Wrong guesses raced through both instances: exactly the allowed number is counted, each with
  // its own remaining count; the rest are refused without a guess.
  auto guesses = all_at_once(2 * max_wrong_attempts, [&](int i, http_client& c) {
    auto& server = i % 2 ? b_ : a_;
    return c.post_json(server.url("/api/auth/verify-otp"), {{"phoneNumber", phone}, {"code", wrong}});
  });
  std::multiset<std::string> messages;
  for (const auto& g : guesses) {
    EXPECT_EQ(g.status, 400) << g.body;
    messages.insert(g.message());
  }
  EXPECT_EQ(messages.count("Invalid code: 4 attempts left"), 1u);
  EXPECT_EQ(messages.count("Invalid code: 1 attempt left"), 1u);
  EXPECT_EQ(messages.count("Invalid code: no attempts left, request a new code"), 1u);
  EXPECT_EQ(messages.count("Too many wrong attempts: request a new code"),
            static_cast<std::size_t>(max_wrong_attempts));
  EXPECT_EQ(http_client().post_json(b_.url("/api/auth/verify-otp"), {{"phoneNumber", phone}, {"code", code}}).status,
            400);

  // Code requests for one number raced through both instances: one is sent, the others wait.
  const std::string other = "+15550107003";
  auto requests = all_at_once(8, [&](int i, http_client& c) {
    auto& server = i % 2 ? b_ : a_;
    return c.post_json(server.url("/api/auth/request-otp"), {{"phoneNumber", other}});
  });
  std::map<long, int> statuses;
  for (const auto& r : requests) ++statuses[r.status];
  EXPECT_EQ(statuses[200], 1);
  EXPECT_EQ(statuses[429], 7);

  // The per-address limit counts the codes sent through either instance behind the balancer.
  http_client client;
  for (int i = 2; i < max_codes_per_address_per_hour; ++i) {
    auto sent =
        client.post_json(balancer_.url("/api/auth/request-otp"), {{"phoneNumber", fmt::format("+1555010{:04}", i)}});
    ASSERT_EQ(sent.status, 200) << i << ": " << sent.body;
  }
  auto refused = client.post_json(balancer_.url("/api/auth/request-otp"), {{"phoneNumber", "+15550109998"}});
  EXPECT_EQ(refused.status, 429) << refused.body;
}

// Write transactions take no database-wide lock: each rule holds through its own statements. Fired
// at once through both instances: one code is accepted once, one refresh token is traded for one
// pair, and counters lose no increment.
TEST_F(ScaleOut, ConcurrentWritersThroughBothInstancesKeepEveryRule) {
  const std::string phone = "+15550107004";
  ASSERT_EQ(http_client().post_json(a_.url("/api/auth/request-otp"), {{"phoneNumber", phone}}).status, 200);
  const std::string code = a_.last_code_for(phone);
  auto verified = all_at_once(8, [&](int i, http_client& c) {
    return c.post_json((i % 2 ? b_ : a_).url("/api/auth/verify-otp"), {{"phoneNumber", phone}, {"code", code}});
  });
  int accepted = 0;
  std::string refresh_token;
  for (const auto& v : verified) {
    if (v.status != 200) continue;
    ++accepted;
    refresh_token = v.json()["refreshToken"];
  }
  EXPECT_EQ(accepted, 1) << "a code signs in once";
  ASSERT_FALSE(refresh_token.empty());

  auto traded = all_at_once(8, [&](int i, http_client& c) {
    return c.post_json((i % 2 ? b_ : a_).url("/api/auth/refresh"), {{"refreshToken", refresh_token}});
  });
  std::set<std::string> pairs;
  for (const auto& t : traded) {
    if (t.status == 200)
      pairs.insert(t.json()["refreshToken"].get<std::string>());
    else
      EXPECT_EQ(t.status, 401) << t.body;
  }
  EXPECT_EQ(pairs.size(), 1u) << "one refresh token is traded for one pair, however many ask at once";

  // Page views of many visitors through both instances: every acknowledged view is counted once.
  http_client owner;
  auto organiser = sign_in(a_, owner, "+15550107005");
  auto created = owner.post_json(
      a_.url("/api/events"), {{"name", "Both doors"}, {"startDate", "2030-06-01T19:00:00.000Z"}, {"isPublic", true}},
      organiser.access_token);
  ASSERT_EQ(created.status, 201) << created.body;
  const auto event = created.json()["id"].get<std::int64_t>();
  ASSERT_EQ(owner
                .send("PATCH", a_.url(fmt::format("/api/events/{}", event)), R"({"status":"published"})",
                      {"Content-Type: application/json", "Authorization: Bearer " + organiser.access_token})
                .status,
            200);
  constexpr int viewers = 12;
  constexpr int views_each = 8;  // 96 views from one address stay under its 120 a minute
  auto views = all_at_once(viewers, [&](int i, http_client& c) {
    http_answer last;
    for (int k = 0; k < views_each; ++k) {
      last = c.post_json((k % 2 ? b_ : a_).url(fmt::format("/api/public/events/{}/view", event)),
                         {{"visitorId", fmt::format("viewer-{}", i)}});
      if (last.status != 201) break;
    }
    return last;
  });
  for (const auto& v : views) EXPECT_EQ(v.status, 201) << v.body;
  auto analytics =
      owner.get(a_.url(fmt::format("/api/analytics/events/{}/marketing/stats", event)), organiser.access_token);
  ASSERT_EQ(analytics.status, 200) << analytics.body;
  EXPECT_EQ(analytics.json()["eventLinkViews"], viewers * views_each);
  EXPECT_EQ(analytics.json()["uniqueVisitors"], viewers);
  auto series =
      owner.get(a_.url(fmt::format("/api/analytics/events/{}/timeseries?range=1D", event)), organiser.access_token);
  ASSERT_EQ(series.status, 200) << series.body;
  EXPECT_EQ(series.json()["totals"]["views"], viewers * views_each) << "the roll-ups lost no increment";
}

struct writer_log {
  std::vector<std::string> acknowledged_tokens;  // access tokens from acknowledged refreshes
  int last_acknowledged_bio = -1;
  int last_attempted_bio = -1;
  int acknowledged_after_kill = 0;
};

TEST_F(ScaleOut, KillingAnInstanceUnderLoadLosesNoAcknowledgedWrite) {
  std::vector<session> sessions;
  {
    http_client client;
    for (int w = 0; w < writers; ++w) sessions.push_back(sign_in(a_, client, fmt::format("+155501072{:02}", w)));
  }
  std::vector<writer_log> logs(writers);
  std::atomic<int> acknowledged{0};
  std::atomic<bool> killed{false};
  auto deadline = std::chrono::steady_clock::now() + load_limit;
  {
    std::vector<std::jthread> threads;
    for (int w = 0; w < writers; ++w) {
      threads.emplace_back([&, w] {
        http_client client;
        auto& log = logs[static_cast<std::size_t>(w)];
        std::string access = sessions[static_cast<std::size_t>(w)].access_token;
        std::string refresh = sessions[static_cast<std::size_t>(w)].refresh_token;
        bool chain_intact = true;
        for (int i = 0; i < max_writes_per_writer && std::chrono::steady_clock::now() < deadline; ++i) {
          log.last_attempted_bio = i;
          auto saved = client.send("PUT", balancer_.url("/api/users/profile"), fmt::format(R"({{"bio":"{}"}})", i),
                                   {"Content-Type: application/json", "Authorization: Bearer " + access});
          if (saved.status == 200) {
            log.last_acknowledged_bio = i;
            acknowledged.fetch_add(1);
            if (killed) ++log.acknowledged_after_kill;
          }
          // A refresh that was not acknowledged may still have rotated the token; using the old one
          // again would end the session, so the chain stops at the first failure.
          if (!chain_intact) continue;
          auto rotated = client.post_json(balancer_.url("/api/auth/refresh"), {{"refreshToken", refresh}});
          if (rotated.status != 200) {
            chain_intact = false;
            continue;
          }
          access = rotated.json()["accessToken"];
          refresh = rotated.json()["refreshToken"];
          log.acknowledged_tokens.push_back(access);
          acknowledged.fetch_add(1);
          if (killed) ++log.acknowledged_after_kill;
        }
      });
    }
    while (acknowledged.load() < acknowledged_before_kill && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    a_.kill_hard();
    killed = true;
  }

  http_client client;
  ASSERT_EQ(client.get(b_.url("/api/health")).status, 200);
  int after_kill = 0;
  for (int w = 0; w < writers; ++w) {
    const auto& log = logs[static_cast<std::size_t>(w)];
    after_kill += log.acknowledged_after_kill;
    for (const auto& token : log.acknowledged_tokens) {
      EXPECT_EQ(client.get(b_.url("/api/auth/me"), token).status, 200) << "writer " << w;
    }
    ASSERT_GE(log.last_acknowledged_bio, 0) << "writer " << w << " had no write acknowledged";
    auto me = client.get(b_.url("/api/auth/me"), sessions[static_cast<std::size_t>(w)].access_token);
    ASSERT_EQ(me.status, 200) << me.body;
    int stored = std::stoi(me.json()["bio"].get<std::string>());
    EXPECT_GE(stored, log.last_acknowledged_bio) << "writer " << w;
    EXPECT_LE(stored, log.last_attempted_bio) << "writer " << w;
  }
  EXPECT_GT(after_kill, 0) << "the surviving instance answered nothing after the kill";
}

}  // namespace
}  // namespace tavelo::testing
