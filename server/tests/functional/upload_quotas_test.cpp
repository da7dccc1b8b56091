// What one user may make the server hold or compute: open upload addresses, bytes sent and not
// confirmed, and password hashes. Each cap is counted in the database, so the concurrent cases fire
// at two instances sharing one database and count what got through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "concurrent_requests.hpp"
#include "http_client.hpp"
#include "server_process.hpp"
#include "sign_in.hpp"
#include "uploads/image_encode.hpp"

namespace tavelo::testing {
namespace {

namespace fs = std::filesystem;

// As the server sets them (uploads/upload_quotas.cpp, auth/password.cpp).
constexpr int max_open_tickets = 8;
constexpr int unconfirmed_full_size_pictures = 6;
constexpr int password_changes_a_minute = 3;
// Small, so that the byte cap (six of these) fills with a few cheap requests.
constexpr std::size_t upload_limit = 100'000;
constexpr auto minute = std::chrono::minutes(1);

fs::path fresh_folder() {
  std::random_device rd;
  auto dir =
      fs::temp_directory_path() / ("tavelo-quotas-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(dir);
  return dir;
}

std::size_t files_in(const fs::path& dir) {
  std::size_t n = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

// A real picture, padded after its end to exactly `size` bytes (readers stop at the end chunk).
std::string picture_of_size(std::size_t size) {
  std::string png = uploads::encode_png(uploads::pixels::blank(16, 16, 3)).value();
  png.resize(size, 'x');
  return png;
}

class Quotas : public ::testing::Test {
 protected:
  void SetUp() override { me_ = sign_in(server_, client_, "+15550111000"); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(uploads_dir_, ec);
  }

  http_answer ask(const std::string& token = {}) {
    return client_.post_json(server_.url("/api/uploads/presigned-url"),
                             {{"contentType", "image/png"}, {"fileName", "stage.png"}},
                             token.empty() ? me_.access_token : token);
  }
  // The address of a ticket that must be granted.
  std::string granted() {
    auto answer = ask();
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.status == 200 ? answer.json()["presignedUrl"].get<std::string>() : std::string();
  }
  http_answer put(const std::string& address, const std::string& bytes) {
    return client_.send("PUT", address, bytes, {"Content-Type: image/png"});
  }
  http_answer confirm(const std::string& address) {
    const std::string file_id = address.substr(address.rfind('/') + 1, 32);
    return client_.post_json(server_.url("/api/uploads/confirm"), {{"fileId", file_id}}, me_.access_token);
  }
  // Moving the clock past the access token's lifetime needs a fresh sign-in.
  void advance(std::chrono::milliseconds by) {
    server_.advance_clock(by);
    me_ = sign_in(server_, client_, "+15550111000");
  }

  fs::path uploads_dir_ = fresh_folder();
  server_process server_{
      server_options{{"--uploads-dir", uploads_dir_.string(), "--max-upload-bytes", std::to_string(upload_limit)}}};
  http_client client_;
  session me_;
};

TEST_F(Quotas, OpenUploadAddressesAreCappedUntilOneIsConfirmedOrExpires) {
  std::vector<std::string> addresses;
  for (int i = 0; i < max_open_tickets; ++i) addresses.push_back(granted());
  auto refused = ask();
  EXPECT_EQ(refused.status, 429) << refused.body;
  EXPECT_NE(refused.message().find("at most 8"), std::string::npos) << refused.body;
  EXPECT_NE(refused.message().find("try again in 15 minutes"), std::string::npos) << refused.body;

  http_client other_client;
  auto other = sign_in(server_, other_client, "+15550111001");
  EXPECT_EQ(ask(other.access_token).status, 200) << "the cap is each user's own";

  // Sent but not confirmed still holds its place; confirming gives it back.
  ASSERT_EQ(put(addresses[0], picture_of_size(2'000)).status, 200);
  EXPECT_EQ(ask().status, 429);
  ASSERT_EQ(confirm(addresses[0]).status, 200);
  EXPECT_EQ(ask().status, 200);
  EXPECT_EQ(ask().status, 429);

  // Addresses never used close when they expire.
  advance(16 * minute);
  for (int i = 0; i < max_open_tickets; ++i) EXPECT_EQ(ask().status, 200) << i;
  EXPECT_EQ(ask().status, 429);
}

TEST_F(Quotas, BytesSentAndNotConfirmedAreCappedForAnHour) {
  std::vector<std::string> addresses;
  for (int i = 0; i < unconfirmed_full_size_pictures; ++i) {
    addresses.push_back(granted());
    ASSERT_EQ(put(addresses.back(), picture_of_size(upload_limit)).status, 200) << i;
  }
  auto refused = ask();
  EXPECT_EQ(refused.status, 429) << refused.body;
  EXPECT_NE(refused.message().find("0.6 MB"), std::string::npos) << refused.body;
  EXPECT_NE(refused.message().find("try again in 60 minutes"), std::string::npos) << refused.body;

  // Confirming one makes room for one more, and no more: the PUT itself is refused past the cap,
  // before its bytes are written.
  ASSERT_EQ(confirm(addresses[0]).status, 200);
  const std::string room = granted();
  const std::string no_room = granted();
  EXPECT_EQ(put(room, picture_of_size(upload_limit)).status, 200);
  const std::size_t files_before = files_in(uploads_dir_);
  auto too_much = put(no_room, picture_of_size(upload_limit));
  EXPECT_EQ(too_much.status, 429) << too_much.body;
  EXPECT_NE(too_much.message().find("without being confirmed"), std::string::npos) << too_much.body;
  EXPECT_EQ(files_in(uploads_dir_), files_before);
  EXPECT_EQ(put(no_room, picture_of_size(upload_limit / 2)).status, 429) << "half of one does not fit either";

  // A refused picture's bytes still count: each cost a decode.
  ASSERT_EQ(confirm(room).status, 200);
  EXPECT_EQ(put(no_room, std::string(upload_limit, 'x')).status, 200);
  EXPECT_EQ(confirm(no_room).status, 415);
  EXPECT_EQ(ask().status, 429);

  advance(61 * minute);
  EXPECT_EQ(put(granted(), picture_of_size(upload_limit)).status, 200) << "an hour later the bytes no longer count";
}

TEST_F(Quotas, UploadCapsHoldForRequestsAtOnceAcrossInstances) {
  server_process second(server_options{
      .extra_args = {"--uploads-dir", uploads_dir_.string(), "--max-upload-bytes", std::to_string(upload_limit)},
      .database_url = server_.database_url(),
      .sms_outbox = std::nullopt});
  auto instance = [&](int i) -> server_process& { return i % 2 ? second : server_; };
  auto tickets = all_at_once(2 * max_open_tickets, [&](int i, http_client& c) {
    return c.post_json(instance(i).url("/api/uploads/presigned-url"),
                       {{"contentType", "image/png"}, {"fileName", "stage.png"}}, me_.access_token);
  });
  std::vector<std::string> addresses;
  for (const auto& t : tickets) {
    EXPECT_TRUE(t.status == 200 || t.status == 429) << t.status << " " << t.body;
    if (t.status == 200) addresses.push_back(t.json()["presignedUrl"]);
  }
  ASSERT_EQ(addresses.size(), static_cast<std::size_t>(max_open_tickets));

  // Every open address sent a full-size picture at once, half of them through the other instance.
  const std::string bytes = picture_of_size(upload_limit);
  auto sent = all_at_once(max_open_tickets, [&](int i, http_client& c) {
    std::string address = addresses[static_cast<std::size_t>(i)];
    if (i % 2) address.replace(0, server_.url("").size(), second.url(""));
    return c.send("PUT", address, bytes, {"Content-Type: image/png"});
  });
  int taken = 0;
  for (const auto& s : sent) {
    EXPECT_TRUE(s.status == 200 || s.status == 429) << s.status << " " << s.body;
    taken += s.status == 200 ? 1 : 0;
  }
  EXPECT_EQ(taken, unconfirmed_full_size_pictures);
  EXPECT_EQ(files_in(uploads_dir_), static_cast<std::size_t>(unconfirmed_full_size_pictures))
      << "refused bytes are not kept";
}

TEST_F(Quotas, SettingAPasswordIsLimitedPerUser) {
  auto set = [&](const std::string& password) {
    return client_.post_json(server_.url("/api/auth/set-password"), {{"password", password}}, me_.access_token);
  };
  EXPECT_EQ(set("short").status, 400) << "a refused password costs no hash and does not count";
  for (int i = 0; i < password_changes_a_minute; ++i) {
    auto ok = set("correct horse battery " + std::to_string(i));
    EXPECT_EQ(ok.status, 200) << ok.body;
  }
  auto refused = set("correct horse battery staple");
  EXPECT_EQ(refused.status, 429) << refused.body;
  EXPECT_NE(refused.message().find("at most 3 a minute"), std::string::npos) << refused.body;
  EXPECT_NE(refused.message().find("seconds"), std::string::npos) << refused.body;

  advance(minute + std::chrono::seconds(1));
  EXPECT_EQ(set("correct horse battery staple").status, 200) << "the limit is a minute's";
}

TEST_F(Quotas, PasswordLimitHoldsForRequestsAtOnceAcrossInstances) {
  server_process second(server_options{.extra_args = {}, .database_url = server_.database_url(), .sms_outbox = {}});
  http_client other_client;
  auto other = sign_in(server_, other_client, "+15550111002");
  auto answers = all_at_once(4 * password_changes_a_minute, [&](int i, http_client& c) {
    return c.post_json((i % 2 ? second : server_).url("/api/auth/set-password"),
                       {{"password", "tr0ub4dor&3 " + std::to_string(i)}}, other.access_token);
  });
  int accepted = 0;
  for (const auto& a : answers) {
    EXPECT_TRUE(a.status == 200 || a.status == 429) << a.status << " " << a.body;
    accepted += a.status == 200 ? 1 : 0;
  }
  EXPECT_EQ(accepted, password_changes_a_minute);
}

}  // namespace
}  // namespace tavelo::testing
