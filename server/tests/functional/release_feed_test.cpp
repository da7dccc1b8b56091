// The desktop update feed against a folder of published releases: which release a running version
// is offered (or 204), the manifest's platform keys and signature, and the archive download with
// byte ranges as a resumed download asks for them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "http_client.hpp"
#include "server_process.hpp"

namespace tavelo::testing {
namespace {

namespace fs = std::filesystem;

// The process id and a random number keep the folders of parallel test runs apart. The folder is
// not removed here; each caller does that when it is done.
fs::path fresh_folder() {
  std::random_device rd;
  auto dir =
      fs::temp_directory_path() / ("tavelo-releases-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(dir);
  return dir;
}

// Opening truncates what was there, so a second write to the same path replaces the text; the
// rollout test changes a percentage that way. The stream closes on return, so the bytes are in the
// file before the next request is sent.
void write(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The contents depend on the version, so the archive of another release never compares equal, and
// the running number makes a shifted range show up. For "1.0.1" the text starts "1.0.1:0;1.0.1:1;"
// and is 9890 bytes long: 7 fixed characters a thousand times plus 2890 digits.
std::string archive_bytes(std::string_view version) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += std::string(version) + ":" + std::to_string(i) + ";";
  return bytes;
}

// Publishes an archive and, unless told not to, its signature.
void publish(const fs::path& dir, std::string_view version, std::string_view platform, bool signed_too = true) {
  std::string name = "tavelo-" + std::string(version) + "-" + std::string(platform) + ".tar.gz";
  write(dir / name, archive_bytes(version));
  // The signature is found by the archive's full name with ".minisig" appended. Its text carries
  // the version, which lets a test tell whose signature a manifest holds.
  if (signed_too) write(dir / (name + ".minisig"), "untrusted comment: " + std::string(version) + "\nRWQ=\n");
}

// Collects six bits per character and emits a byte whenever eight are there. For "TWFu", T (19)
// and W (22) make 12 bits, 1238; shifted right by 4 that is 77, the letter M, and 4 bits stay for
// the next round. The text must use the standard alphabet without line breaks, since a character
// outside it has no index.
std::string base64_decode(std::string_view text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    // Padding ends the data; the two or four bits still held are filler and are dropped.
    if (c == '=') break;
    bits = (bits << 6) | static_cast<std::uint32_t>(alphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return out;
}

// The suite shares one folder and one server, because starting a server for each test would be
// slow. That holds only while its tests leave the folder as it is; a test that changes releases
// needs its own, as the rollout test has.
class ReleaseFeed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fresh_folder());
    publish(*dir_, "0.9.0", "linux-x86_64");
    publish(*dir_, "1.0.1", "linux-x86_64");
    publish(*dir_, "1.1.0-beta.1", "linux-x86_64");
    publish(*dir_, "1.3.0", "linux-x86_64", false);  // its signature is not there yet: not offered
    // The highest version of all exists for another platform only, so offering it to an x86_64
    // client would show that platforms are mixed up.
    publish(*dir_, "2.0.0", "linux-aarch64");
    // The details belong to a version, not to a platform: the file name carries no platform part.
    // 2.0.0 gets none, which the manifest test uses to check the fallback date.
    write(*dir_ / "tavelo-1.1.0-beta.1.json", R"({"notes":"Faster lists","pub_date":"2026-12-01T10:00:00Z"})");
    write(*dir_ / "README.txt", "not a release");
    server_ = new server_process({.extra_args = {"--releases-dir", dir_->string()}});
  }
  static void TearDownTestSuite() {
    // The server goes first, so that it is no longer running when its folder is removed.
    delete server_;
    fs::remove_all(*dir_);
    delete dir_;
  }
  static fs::path* dir_;
  static server_process* server_;
  http_client http_;
};
fs::path* ReleaseFeed::dir_ = nullptr;
server_process* ReleaseFeed::server_ = nullptr;

TEST_F(ReleaseFeed, OffersTheNewestSignedReleaseNewerThanTheRunningOne) {
  struct feed_case {
    std::string path;
    int status;
    std::string offered;
  };
  // The signed x86_64 releases are 0.9.0, 1.0.1 and 1.1.0-beta.1, so 1.0.0 goes straight to the
  // beta, past 1.0.1. 1.1.0-alpha is offered it too, because pre-release words compare
  // alphabetically. A platform without archives gets 204, like a client that is up to date, while
  // a version that cannot be parsed gets 400.
  const feed_case cases[] = {
      {"linux/x86_64/1.0.0", 200, "1.1.0-beta.1"},
      {"linux/x86_64/v1.0.0", 200, "1.1.0-beta.1"},
      {"linux/x86_64/1.1.0-alpha", 200, "1.1.0-beta.1"},
      {"linux/x86_64/1.1.0-beta.1", 204, ""},  // equal
      {"linux/x86_64/1.1.0", 204, ""},         // a release ranks above its pre-releases
      {"linux/x86_64/1.2.0", 204, ""},         // no downgrade; 1.3.0 is unsigned
      {"linux/aarch64/1.0.0", 200, "2.0.0"},
      {"darwin/aarch64/1.0.0", 204, ""},
      {"linux/x86_64/not-a-version", 400, ""},
      {"linux/x86_64/1.0", 400, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto answer = http_.get(server_->url("/api/desktop/updates/" + c.path));
    // Fatal, because json() below needs a manifest to parse; the remaining cases are skipped as
    // well.
    ASSERT_EQ(answer.status, c.status) << answer.body;
    if (c.status == 204) {
      EXPECT_TRUE(answer.body.empty());
    }
    if (c.status == 200) {
      EXPECT_EQ(answer.json().at("version"), c.offered);
    }
  }
}

TEST_F(ReleaseFeed, ManifestNamesTheArchiveUnderBothPlatformKeysWithItsSignature) {
  auto answer = http_.get(server_->url("/api/desktop/updates/linux/x86_64/1.0.0"));
  ASSERT_EQ(answer.status, 200);
  auto manifest = answer.json();
  EXPECT_EQ(manifest.at("notes"), "Faster lists");
  EXPECT_EQ(manifest.at("pub_date"), "2026-12-01T10:00:00Z");
  const auto& platforms = manifest.at("platforms");
  // The exact count matters: the aarch64 release must not appear in the answer to an x86_64
  // client.
  ASSERT_EQ(platforms.size(), 2u);
  EXPECT_EQ(platforms.at("linux-x86_64"), platforms.at("linux-x86_64-tar"));
  const auto& entry = platforms.at("linux-x86_64");
  // The field is the whole signature file in base64, comment line included, not just the key line
  // in it.
  EXPECT_EQ(base64_decode(entry.at("signature").get<std::string>()), "untrusted comment: 1.1.0-beta.1\nRWQ=\n");
  auto url = entry.at("url").get<std::string>();
  // The address is absolute and carries the port this server happened to get, so the download
  // below can use it unchanged.
  EXPECT_EQ(url, server_->url("/api/desktop/releases/tavelo-1.1.0-beta.1-linux-x86_64.tar.gz"));
  auto archive = http_.get(url);
  EXPECT_EQ(archive.status, 200);
  EXPECT_EQ(archive.body, archive_bytes("1.1.0-beta.1"));
  EXPECT_EQ(archive.headers["accept-ranges"], "bytes");

  // Without a date of its own, a release is dated by its archive.
  auto other = http_.get(server_->url("/api/desktop/updates/linux/aarch64/1.0.0")).json();
  // Only the ending is checked, since the time of the archive depends on when the test runs.
  EXPECT_TRUE(other.at("pub_date").get<std::string>().ends_with("Z"));
}

TEST_F(ReleaseFeed, ArchiveDownloadsResumeByByteRange) {
  const std::string url = server_->url("/api/desktop/releases/tavelo-1.0.1-linux-x86_64.tar.gz");
  const std::string whole = archive_bytes("1.0.1");
  const std::string tag = http_.get(url).headers["etag"];
  // Without a tag the matching If-Range case below would not test a match, so the test stops here.
  ASSERT_FALSE(tag.empty());
  const auto size = std::to_string(whole.size());
  struct range_case {
    std::vector<std::string> headers;
    int status;
    std::string body;
    std::string content_range;
  };
  // Both ends of a range are inclusive: "5-9" is five bytes, and "100-" of the 9890 bytes ends at
  // 9889. "-4" means the last four. A stale If-Range or a list of two ranges gets the whole file
  // with 200, so a client never appends bytes of a different file. A start at 9890 is one past the
  // last byte and gets 416 with the size. An empty content_range leaves that header unchecked.
  const range_case cases[] = {
      {{"Range: bytes=100-"}, 206, whole.substr(100), "bytes 100-" + std::to_string(whole.size() - 1) + "/" + size},
      {{"Range: bytes=5-9"}, 206, whole.substr(5, 5), "bytes 5-9/" + size},
      {{"Range: bytes=-4"}, 206, whole.substr(whole.size() - 4), ""},
      {{"Range: bytes=10-", "If-Range: " + tag}, 206, whole.substr(10), ""},
      {{"Range: bytes=10-", "If-Range: \"an-older-file\""}, 200, whole, ""},
      {{"Range: bytes=0-1,5-6"}, 200, whole, ""},
      {{"Range: bytes=" + size + "-"}, 416, "", "bytes */" + size},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers.front());
    auto answer = http_.send("GET", url, {}, c.headers);
    ASSERT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
    if (!c.content_range.empty()) {
      EXPECT_EQ(answer.headers["content-range"], c.content_range);
    }
  }
}

TEST_F(ReleaseFeed, ServesOnlyPublishedArchivesOfTheFolder) {
  // The first two files do exist in the folder but are not archives; the third would leave the
  // folder once %2F is decoded to a slash; the last is well formed but was never published.
  for (std::string name : {"README.txt", "tavelo-1.0.1-linux-x86_64.tar.gz.minisig", "..%2Fetc%2Fpasswd",
                           "tavelo-9.9.9-linux-x86_64.tar.gz"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(http_.get(server_->url("/api/desktop/releases/" + name)).status, 404);
  }
}

// A staged release reaches the share of installations its details name, the same ones on every
// check; the others, and checks without an id, are offered the newest release before it.
TEST(ReleaseFeedRollout, AStagedReleaseReachesAStableShareOfInstallations) {
  auto dir = fresh_folder();
  publish(dir, "1.0.1", "linux-x86_64");
  publish(dir, "1.2.0", "linux-x86_64");
  publish(dir, "1.3.0", "linux-x86_64");
  write(dir / "tavelo-1.2.0.json", R"({"notes":"Staged","rollout_percent":30})");
  write(dir / "tavelo-1.3.0.json", R"({"rollout_percent":250})");  // a slip: held back, not sent to all
  server_process server({.extra_args = {"--releases-dir", dir.string()}});
  http_client http;
  const auto check_url = server.url("/api/desktop/updates/linux/x86_64/1.0.0");
  // A failed check is recorded and gives an empty version, so that one bad answer does not throw
  // in json() and end the whole count.
  auto offered = [&](const std::string& id) {
    auto answer = http.send("GET", check_url, {}, {"Tavelo-Installation: " + id});
    EXPECT_EQ(answer.status, 200) << id << " " << answer.body;
    return answer.status == 200 ? answer.json().at("version").get<std::string>() : std::string();
  };
  // Asks for the same 300 ids on each call, which is what makes the sets of different rounds
  // comparable. Any version but 1.2.0 and 1.0.1 fails, so 1.3.0 with its percentage of 250 must
  // not reach anyone.
  auto reached_by = [&]() {
    std::set<std::string> reached;
    for (int i = 0; i < 300; ++i) {
      auto id = "install-" + std::to_string(i * 7919);
      auto version = offered(id);
      EXPECT_TRUE(version == "1.2.0" || version == "1.0.1") << version;
      if (version == "1.2.0") reached.insert(id);
    }
    return reached;
  };

  auto at_30 = reached_by();
  EXPECT_GT(at_30.size(), 60u);  // 30% of 300 is 90; the hash spreads ids within a few dozen of it
  EXPECT_LT(at_30.size(), 120u);
  EXPECT_EQ(reached_by(), at_30) << "the same installations on every check";
  EXPECT_EQ(http.get(check_url).json().at("version"), "1.0.1") << "no id: fully rolled-out releases only";

  // The details are replaced while the server runs, so the new percentage has to take effect
  // without a restart.
  write(dir / "tavelo-1.2.0.json", R"({"rollout_percent":60})");
  auto at_60 = reached_by();
  // std::ranges::includes needs both sides sorted, which std::set guarantees.
  EXPECT_TRUE(std::ranges::includes(at_60, at_30)) << "widening keeps everyone already reached";
  // Thirty more percent of 300 ids is 90 on average; asking for more than 50 leaves room for the
  // spread of the hash.
  EXPECT_GT(at_60.size(), at_30.size() + 50);

  write(dir / "tavelo-1.2.0.json", R"({"rollout_percent":100})");
  EXPECT_EQ(reached_by().size(), 300u);
  // At 100 the release counts as fully rolled out, so a check without an id gets it too.
  EXPECT_EQ(http.get(check_url).json().at("version"), "1.2.0");

  // Too short, a space, a semicolon and too long, at 65 characters. The nine characters of
  // "install-0" were accepted above.
  for (const std::string& bad :
       std::vector<std::string>{"short", "has space in it", "semi;colon-but-long", std::string(65, 'a')}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(http.send("GET", check_url, {}, {"Tavelo-Installation: " + bad}).status, 400);
  }
  fs::remove_all(dir);
}

// A server without the folder setting answers the check like an up-to-date one, so desktop clients
// see no error; only the download is a 404.
TEST(ReleaseFeedUnset, WithoutAReleasesFolderNoUpdateIsOffered) {
  server_process server;
  http_client http;
  EXPECT_EQ(http.get(server.url("/api/desktop/updates/linux/x86_64/1.0.0")).status, 204);
  EXPECT_EQ(http.get(server.url("/api/desktop/releases/tavelo-1.0.1-linux-x86_64.tar.gz")).status, 404);
}

}  // namespace
}  // namespace tavelo::testing
