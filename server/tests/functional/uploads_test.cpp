// Picture uploads through one-time addresses: the avatar and post-picture flows as the app drives
// them, every way an upload can be refused, the single use of addresses and pictures under
// concurrency, pruning of what was left unfinished, and the demo's pictures.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "concurrent_requests.hpp"
#include "http_client.hpp"
#include "server_process.hpp"
#include "sign_in.hpp"
#include "store/database.hpp"
#include "uploads/image_decode.hpp"
#include "uploads/image_encode.hpp"
#include "uploads/post_media.hpp"

namespace tavelo::testing {
namespace {

namespace fs = std::filesystem;
using uploads::image_type;
using uploads::pixels;

// Small enough to overstep cheaply, large enough for every picture these tests send.
constexpr std::size_t upload_limit = 200'000;
constexpr auto minute = std::chrono::minutes(1);
// Pruning runs every second here; anything it should remove is gone well within this.
constexpr auto prune_wait = std::chrono::seconds(30);
constexpr std::string_view desktop_origin = "tavelo://localhost";
const uploads::decode_limits test_decode_limits{
    .max_side = 4096, .max_pixels = 16'000'000, .max_held_bytes = 64'000'000};

fs::path fresh_folder() {
  std::random_device rd;
  auto dir =
      fs::temp_directory_path() / ("tavelo-uploads-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(dir);
  return dir;
}

std::size_t files_in(const fs::path& dir) {
  std::size_t n = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

pixels gradient(int width, int height, int channels = 3) {
  pixels p = pixels::blank(width, height, channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px = p.at(x, y);
      px[0] = static_cast<std::uint8_t>(x * 255 / width);
      px[1] = static_cast<std::uint8_t>(y * 255 / height);
      px[2] = 128;
      if (channels == 4) px[3] = static_cast<std::uint8_t>(x < width / 4 ? 0 : 255);
    }
  }
  return p;
}

// A camera photo: EXIF carrying a position right after the start marker, text appended after the end.
std::string camera_jpeg(int width, int height) {
  std::string jpeg = uploads::encode_jpeg(gradient(width, height), 90).value();
  std::string exif = std::string("Exif\0\0II*\0\x08\0\0\0\0\0", 16) + "GPSLatitude 51.50072N GPSLongitude 0.12462W";
  const std::size_t length = exif.size() + 2;
  std::string app1 = std::string("\xFF\xE1") + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + exif;
  return jpeg.substr(0, 2) + app1 + jpeg.substr(2) + "<script>alert(1)</script>";
}

std::string png_of(const pixels& p) { return uploads::encode_png(p).value(); }

// A PNG header declaring 30,000 x 30,000 pixels, with a token of image data.
std::string png_bomb() {
  std::string png = png_of(gradient(2, 2));
  for (std::size_t at : {16u, 20u}) {  // width and height in IHDR
    png[at] = 0;
    png[at + 1] = 0;
    png[at + 2] = static_cast<char>(30'000 >> 8);
    png[at + 3] = static_cast<char>(30'000 & 0xFF);
  }
  // IHDR's checksum no longer fits; libpng would call the file damaged before reading the size.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= static_cast<unsigned char>(png[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc = ~crc;
  for (int i = 0; i < 4; ++i) png[29 + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (24 - 8 * i));
  return png;
}

// A flat grey picture of 7,000 x 7,000 pixels: 49 megapixels, under the 50 that sequential JPEGs
// may have, in about 50 KB.
std::string large_flat_png() {
  constexpr int side = 7'000;
  const std::vector<std::uint8_t> grey(static_cast<std::size_t>(side) * side, 128);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = side;
  image.height = side;
  image.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, grey.data(), 0, nullptr));
  std::string png(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, grey.data(), 0, nullptr));
  png.resize(size);
  return png;
}

struct ticket {
  std::string file_id;
  std::string address;
};

class Upload : public ::testing::Test {
 protected:
  void SetUp() override { me_ = sign_in(server_, client_, "+15550108000"); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(uploads_dir_, ec);
  }

  http_answer post(const std::string& path, const nlohmann::json& body, const std::string& token = {}) {
    return client_.post_json(server_.url(path), body, token.empty() ? me_.access_token : token);
  }
  ticket ask(const std::string& route, const std::string& type, const std::string& token = {}) {
    auto answer = post(route + "/presigned-url", {{"contentType", type}, {"fileName", "picture"}}, token);
    EXPECT_EQ(answer.status, 200) << answer.body;
    auto body = answer.json();
    return {body.at("fileId"), body.at("presignedUrl")};
  }
  // The PUT as the app sends it: the bytes with one Content-Type header, no bearer.
  http_answer put(const std::string& address, const std::string& bytes, const std::string& type,
                  std::vector<std::string> extra = {}) {
    extra.push_back("Content-Type: " + type);
    return client_.send("PUT", address, bytes, extra);
  }
  http_answer confirm(const std::string& route, const std::string& file_id, const std::string& token = {}) {
    return post(route + "/confirm", {{"fileId", file_id}}, token);
  }
  nlohmann::json me() { return client_.get(server_.url("/api/auth/me"), me_.access_token).json(); }
  // Moving the clock past the access token's lifetime needs a fresh sign-in.
  void advance(std::chrono::milliseconds by) {
    server_.advance_clock(by);
    me_ = sign_in(server_, client_, "+15550108000");
  }
  pixels fetch_picture(const std::string& url, std::string_view want_type) {
    auto got = client_.get(url);
    EXPECT_EQ(got.status, 200) << url;
    EXPECT_EQ(got.headers["content-type"], want_type);
    EXPECT_EQ(got.headers["x-content-type-options"], "nosniff");
    EXPECT_NE(got.headers["cache-control"].find("immutable"), std::string::npos);
    auto type = want_type == "image/png" ? image_type::png : image_type::jpeg;
    auto decoded = uploads::decode_image(type, got.body, test_decode_limits);
    EXPECT_TRUE(decoded.has_value()) << url;
    return decoded.value_or(pixels{});
  }

  fs::path uploads_dir_ = fresh_folder();
  server_process server_{server_options{{"--uploads-dir", uploads_dir_.string(), "--max-upload-bytes",
                                         std::to_string(upload_limit), "--prune-every", "1"}}};
  http_client client_;
  session me_;
};

TEST_F(Upload, AvatarUploadChangesTheProfilePicture) {
  // The desktop origin's preflight for a PUT with a Content-Type header.
  auto first = ask("/api/users/avatar", "image/jpeg");
  EXPECT_TRUE(first.address.starts_with(server_.url("/api/uploads/" + first.file_id + "?token="))) << first.address;
  auto preflight = client_.send("OPTIONS", first.address, {},
                                {"Origin: " + std::string(desktop_origin), "Access-Control-Request-Method: PUT",
                                 "Access-Control-Request-Headers: content-type"});
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(preflight.headers["access-control-allow-origin"], desktop_origin);
  EXPECT_NE(preflight.headers["access-control-allow-methods"].find("PUT"), std::string::npos);
  EXPECT_NE(preflight.headers["access-control-allow-headers"].find("Content-Type"), std::string::npos);

  const std::string photo = camera_jpeg(900, 600);
  ASSERT_LT(photo.size(), upload_limit);
  auto sent = put(first.address, photo, "image/jpeg", {"Origin: " + std::string(desktop_origin)});
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(sent.headers["access-control-allow-origin"], desktop_origin);
  auto confirmed = confirm("/api/users/avatar", first.file_id);
  ASSERT_EQ(confirmed.status, 200) << confirmed.body;
  const std::string url = confirmed.json()["avatar"]["url"];
  const std::string thumbnail_url = confirmed.json()["avatar"]["thumbnailUrl"];
  EXPECT_EQ(me()["avatar"]["url"], url);
  EXPECT_EQ(me()["avatarUrl"], url);

  auto served = client_.get(url);
  EXPECT_EQ(served.body.find("GPS"), std::string::npos);
  EXPECT_EQ(served.body.find("Exif"), std::string::npos);
  EXPECT_EQ(served.body.find("script"), std::string::npos);
  auto kept = fetch_picture(url, "image/jpeg");
  EXPECT_EQ(kept.width, 900);
  EXPECT_EQ(kept.height, 600);
  auto thumbnail = fetch_picture(thumbnail_url, "image/jpeg");
  EXPECT_EQ(thumbnail.width, 256);
  EXPECT_EQ(thumbnail.height, 256);
  EXPECT_EQ(files_in(uploads_dir_), 2u) << "the bytes as sent are gone once checked";

  // A second avatar with see-through parts replaces the first, whose files go.
  auto second = ask("/api/users/avatar", "image/png");
  ASSERT_EQ(put(second.address, png_of(gradient(300, 200, 4)), "image/png").status, 200);
  auto replaced = confirm("/api/users/avatar", second.file_id);
  ASSERT_EQ(replaced.status, 200) << replaced.body;
  const std::string new_url = replaced.json()["avatar"]["url"];
  EXPECT_TRUE(new_url.ends_with(".png")) << new_url;
  EXPECT_EQ(me()["avatar"]["url"], new_url);
  auto square = fetch_picture(replaced.json()["avatar"]["thumbnailUrl"].get<std::string>(), "image/png");
  EXPECT_EQ(square.width, 200);
  EXPECT_EQ(square.height, 200);
  EXPECT_EQ(client_.get(url).status, 404);
  EXPECT_EQ(client_.get(thumbnail_url).status, 404);
  EXPECT_EQ(files_in(uploads_dir_), 2u);
}

TEST_F(Upload, RefusesWhatIsNotAnAcceptablePicture) {
  for (const char* type : {"image/svg+xml", "image/gif", "text/html", "application/octet-stream"}) {
    auto answer = post("/api/users/avatar/presigned-url", {{"contentType", type}, {"fileName", "x"}});
    EXPECT_EQ(answer.status, 415) << type;
    EXPECT_NE(answer.message().find("image/jpeg, image/png or image/webp"), std::string::npos) << answer.body;
  }
  for (const auto& body : {nlohmann::json{{"contentType", "image/png"}, {"fileName", "a\u0007b.png"}},
                           nlohmann::json{{"contentType", "image/png"}}, nlohmann::json{{"fileName", "a.png"}},
                           nlohmann::json{{"contentType", "image/png"}, {"fileName", std::string(256, 'a')}}}) {
    EXPECT_EQ(post("/api/users/avatar/presigned-url", body).status, 400) << body.dump();
  }

  struct kase {
    const char* what;
    const char* declared;
    std::string bytes;
    const char* sent_as;
    long put_status;
    long confirm_status;
    const char* message_part;
  };
  const kase cases[] = {
      {"a script named .png", "image/png", "#!/bin/sh\nrm -rf ~\n", "image/png", 200, 415, "not a PNG image"},
      {"an SVG sent as PNG", "image/png", "<svg xmlns='http://www.w3.org/2000/svg' onload='alert(1)'/>", "image/png",
       200, 415, "not a PNG image"},
      {"HTML sent as JPEG", "image/jpeg", "<!doctype html><script>alert(1)</script>", "image/jpeg", 200, 415,
       "not a JPEG image"},
      {"a JPEG declared as PNG", "image/png", camera_jpeg(40, 40), "image/png", 200, 415, "is a JPEG image"},
      {"a decompression bomb", "image/png", png_bomb(), "image/png", 200, 400, "pixels a side"},
      {"a PNG too large to decode whole", "image/png", large_flat_png(), "image/png", 200, 400,
       "PNG pictures are accepted up to 16 megapixels"},
      {"another type than declared", "image/png", png_of(gradient(8, 8)), "image/jpeg", 415, 409, "not arrived"},
      {"too large", "image/jpeg", std::string(upload_limit + 1, 'x'), "image/jpeg", 413, 409, "not arrived"},
      {"empty", "image/jpeg", "", "image/jpeg", 400, 409, "not arrived"},
  };
  for (const auto& c : cases) {
    auto t = ask("/api/users/avatar", c.declared);
    auto sent = put(t.address, c.bytes, c.sent_as);
    EXPECT_EQ(sent.status, c.put_status) << c.what << ": " << sent.body;
    EXPECT_TRUE(sent.json().contains(sent.status == 200 ? "fileId" : "message")) << c.what;
    auto confirmed = confirm("/api/users/avatar", t.file_id);
    EXPECT_EQ(confirmed.status, c.confirm_status) << c.what << ": " << confirmed.body;
    EXPECT_NE(confirmed.message().find(c.message_part), std::string::npos) << c.what << ": " << confirmed.body;
    if (c.put_status == 200) {
      auto again = confirm("/api/users/avatar", t.file_id);
      EXPECT_EQ(again.status, 409) << c.what;
      EXPECT_NE(again.message().find("refused"), std::string::npos) << again.body;
    }
  }
  EXPECT_TRUE(me()["avatar"].is_null());
  EXPECT_EQ(files_in(uploads_dir_), 0u) << "refused bytes are not kept";
}

TEST_F(Upload, AddressesWorkOnceForTheirOwnerBeforeTheyExpire) {
  const std::string picture = png_of(gradient(32, 32));
  auto t = ask("/api/users/avatar", "image/png");
  const std::string bare = t.address.substr(0, t.address.find('?'));
  const std::string other_id = bare.substr(0, bare.size() - 1) + (bare.back() == '0' ? "1" : "0");
  struct kase {
    std::string address;
    long status;
  };
  for (const auto& c : {kase{bare, 401}, kase{bare + "?token=" + std::string(43, 'A'), 403},
                        kase{other_id + t.address.substr(t.address.find('?')), 404},
                        kase{server_.url("/api/uploads/..%2F..%2Fetc%2Fpasswd?token=x"), 404}}) {
    EXPECT_EQ(put(c.address, picture, "image/png").status, c.status) << c.address;
  }
  auto early = confirm("/api/users/avatar", t.file_id);
  EXPECT_EQ(early.status, 409);
  EXPECT_NE(early.message().find("not arrived"), std::string::npos) << early.body;

  ASSERT_EQ(put(t.address, picture, "image/png").status, 200);
  auto reused = put(t.address, picture, "image/png");
  EXPECT_EQ(reused.status, 410);
  EXPECT_NE(reused.message().find("already used"), std::string::npos) << reused.body;

  http_client stranger_client;
  auto stranger = sign_in(server_, stranger_client, "+15550108001");
  EXPECT_EQ(confirm("/api/users/avatar", t.file_id, stranger.access_token).status, 404);
  EXPECT_EQ(confirm("/api/uploads", t.file_id).status, 404) << "an avatar upload is no post picture";
  EXPECT_EQ(confirm("/api/users/avatar", t.file_id).status, 200);
  auto twice = confirm("/api/users/avatar", t.file_id);
  EXPECT_EQ(twice.status, 409);
  EXPECT_NE(twice.message().find("already confirmed"), std::string::npos) << twice.body;

  // Many PUTs to one fresh address at once: exactly one is taken.
  auto contested = ask("/api/uploads", "image/png");
  auto answers = all_at_once(
      8, [&](int, http_client& c) { return c.send("PUT", contested.address, picture, {"Content-Type: image/png"}); });
  int taken = 0;
  for (const auto& a : answers) {
    EXPECT_TRUE(a.status == 200 || a.status == 410) << a.status << " " << a.body;
    taken += a.status == 200 ? 1 : 0;
  }
  EXPECT_EQ(taken, 1);

  // Too late to send, and too late to confirm what was sent in time.
  auto unsent = ask("/api/users/avatar", "image/png");
  auto sent_in_time = ask("/api/users/avatar", "image/png");
  ASSERT_EQ(put(sent_in_time.address, picture, "image/png").status, 200);
  advance(16 * minute);
  auto late = put(unsent.address, picture, "image/png");
  EXPECT_EQ(late.status, 410);
  EXPECT_NE(late.message().find("expired"), std::string::npos) << late.body;
  EXPECT_EQ(confirm("/api/users/avatar", unsent.file_id).status, 410);
  EXPECT_EQ(confirm("/api/users/avatar", sent_in_time.file_id).status, 200) << "a finished PUT has some grace";
  auto in_grace = ask("/api/users/avatar", "image/png");
  ASSERT_EQ(put(in_grace.address, picture, "image/png").status, 200);
  advance(26 * minute);
  auto stale = confirm("/api/users/avatar", in_grace.file_id);
  EXPECT_EQ(stale.status, 410);
  EXPECT_NE(stale.message().find("expired"), std::string::npos) << stale.body;
}

result<uploads::post_media_item> claim(const std::string& database_url, const std::string& base, std::int64_t owner,
                                       const std::string& file_id) {
  auto db = store::open_database(database_url, 1);
  if (!db) return std::unexpected(db.error());
  auto conn = (*db)->acquire();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  media::public_urls urls;
  urls.set_base(base);
  auto claimed = uploads::claim_post_media(**conn, urls, owner, file_id, 0);
  if (!claimed) return claimed;
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return claimed;
}

TEST_F(Upload, PostPicturesGoToOnePostOnly) {
  const std::string base = server_.url("");
  const std::int64_t owner = me_.user.at("id");
  auto t = ask("/api/uploads", "image/jpeg");
  ASSERT_EQ(put(t.address, camera_jpeg(640, 480), "image/jpeg").status, 200);
  auto confirmed = confirm("/api/uploads", t.file_id);
  ASSERT_EQ(confirmed.status, 200) << confirmed.body;
  auto picture = confirmed.json();
  EXPECT_EQ(picture["fileId"], t.file_id);
  EXPECT_EQ(picture["type"], "image");
  EXPECT_EQ(fetch_picture(picture["url"].get<std::string>(), "image/jpeg").width, 640);
  EXPECT_EQ(fetch_picture(picture["thumbnailUrl"].get<std::string>(), "image/jpeg").width, 256);
  EXPECT_TRUE(me()["avatar"].is_null()) << "a post picture is not an avatar";

  http_client stranger_client;
  auto stranger = sign_in(server_, stranger_client, "+15550108002");
  EXPECT_FALSE(claim(server_.database_url(), base, stranger.user.at("id"), t.file_id)) << "not the stranger's";
  auto pending = ask("/api/uploads", "image/png");
  EXPECT_FALSE(claim(server_.database_url(), base, owner, pending.file_id)) << "not confirmed yet";

  // Several posts reach for the same picture at once: one gets it.
  std::atomic<int> got{0};
  std::vector<uploads::post_media_item> winners(4);
  {
    std::vector<std::jthread> posts;
    for (std::size_t i = 0; i < winners.size(); ++i) {
      posts.emplace_back([&, i] {
        auto claimed = claim(server_.database_url(), base, owner, t.file_id);
        if (claimed) {
          winners[i] = *claimed;
          ++got;
        } else {
          EXPECT_EQ(claimed.error().code, status::bad_request) << claimed.error().message;
        }
      });
    }
  }
  ASSERT_EQ(got.load(), 1);
  for (const auto& w : winners) {
    if (w.url.empty()) continue;
    EXPECT_EQ(w.type, "image");
    EXPECT_EQ(w.url, picture["url"]);
    EXPECT_EQ(w.thumbnail_url, picture["thumbnailUrl"]);
    EXPECT_GT(w.upload_id, 0);
  }
  EXPECT_FALSE(claim(server_.database_url(), base, owner, t.file_id)) << "already on a post";
}

TEST_F(Upload, APostShowsItsPicturesAndTakesTheirFilesAlongWhenDeleted) {
  std::vector<ticket> tickets = {ask("/api/uploads", "image/jpeg"), ask("/api/uploads", "image/png")};
  ASSERT_EQ(put(tickets[0].address, camera_jpeg(320, 200), "image/jpeg").status, 200);
  ASSERT_EQ(put(tickets[1].address, png_of(gradient(64, 64)), "image/png").status, 200);
  std::vector<nlohmann::json> confirmed;
  for (const auto& t : tickets) {
    auto answer = confirm("/api/uploads", t.file_id);
    ASSERT_EQ(answer.status, 200) << answer.body;
    confirmed.push_back(answer.json());
  }
  const std::size_t files_before_post = files_in(uploads_dir_);

  // The pictures keep the order the post names them in.
  auto created =
      post("/api/posts", {{"text", "Doors at eight"}, {"mediaFileIds", {tickets[1].file_id, tickets[0].file_id}}});
  ASSERT_EQ(created.status, 201) << created.body;
  auto item = created.json();
  ASSERT_EQ(item["media"].size(), 2u);
  EXPECT_EQ(item["media"][0]["url"], confirmed[1]["url"]);
  EXPECT_EQ(item["media"][1]["url"], confirmed[0]["url"]);
  EXPECT_EQ(item["media"][1]["thumbnailUrl"], confirmed[0]["thumbnailUrl"]);
  EXPECT_EQ(item["media"][0]["type"], "image");

  struct refused_case {
    const char* why;
    nlohmann::json media;
  };
  const refused_case refused[] = {
      {"a picture already on a post", {tickets[0].file_id}},
      {"no upload of this id", {std::string(32, 'a')}},
      {"not a file id", {"../../etc/passwd"}},
      {"one picture twice", {tickets[0].file_id, tickets[0].file_id}},
      {"not a list", "x"},
      {"too many", {"a", "b", "c", "d", "e"}},
  };
  for (const auto& c : refused) {
    auto answer = post("/api/posts", {{"text", "again"}, {"mediaFileIds", c.media}});
    EXPECT_EQ(answer.status, 400) << c.why << ": " << answer.body;
  }
  auto mine = client_.get(server_.url("/api/users/" + std::to_string(me_.user.at("id").get<std::int64_t>()) + "/posts"),
                          me_.access_token);
  EXPECT_EQ(mine.json()["items"].size(), 1u) << "a refused post leaves nothing behind";

  auto deleted = client_.send("DELETE", server_.url("/api/posts/" + std::to_string(item["id"].get<std::int64_t>())), "",
                              {"Authorization: Bearer " + me_.access_token});
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  for (const auto& c : confirmed) {
    EXPECT_EQ(client_.get(c["url"].get<std::string>()).status, 404);
    EXPECT_EQ(client_.get(c["thumbnailUrl"].get<std::string>()).status, 404);
  }
  EXPECT_LT(files_in(uploads_dir_), files_before_post);
}

result<std::int64_t> count_rows(const std::string& database_url, std::string_view sql) {
  auto db = store::open_database(database_url, 1);
  if (!db) return std::unexpected(db.error());
  auto conn = (*db)->acquire();
  if (!conn) return std::unexpected(conn.error());
  auto rows = (*conn)->query(sql);
  if (!rows) return std::unexpected(rows.error());
  return rows->first().integer(0);
}

TEST_F(Upload, PruningRemovesAbandonedUploadsWithTheirFiles) {
  const std::string picture = png_of(gradient(64, 64));
  auto avatar = ask("/api/users/avatar", "image/png");
  ASSERT_EQ(put(avatar.address, picture, "image/png").status, 200);
  ASSERT_EQ(confirm("/api/users/avatar", avatar.file_id).status, 200);
  auto unclaimed = ask("/api/uploads", "image/png");
  ASSERT_EQ(put(unclaimed.address, picture, "image/png").status, 200);
  ASSERT_EQ(confirm("/api/uploads", unclaimed.file_id).status, 200);
  auto unconfirmed = ask("/api/uploads", "image/png");
  ASSERT_EQ(put(unconfirmed.address, picture, "image/png").status, 200);
  (void)ask("/api/users/avatar", "image/png");  // never sent
  ASSERT_EQ(files_in(uploads_dir_), 5u);

  auto wait_for_files = [&](std::size_t want) {
    auto deadline = std::chrono::steady_clock::now() + prune_wait;
    while (files_in(uploads_dir_) != want && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return files_in(uploads_dir_);
  };
  server_.advance_clock(2 * std::chrono::hours(1));
  EXPECT_EQ(wait_for_files(4), 4u) << "the unconfirmed bytes go after an hour";
  EXPECT_EQ(count_rows(server_.database_url(), "SELECT COUNT(*) FROM uploads").value(), 2);
  server_.advance_clock(std::chrono::hours(24));
  EXPECT_EQ(wait_for_files(2), 2u) << "a post picture no post took goes after a day";
  EXPECT_EQ(count_rows(server_.database_url(), "SELECT COUNT(*) FROM uploads WHERE purpose = 'avatar'").value(), 1);
  EXPECT_EQ(count_rows(server_.database_url(), "SELECT COUNT(*) FROM uploads").value(), 1);
  me_ = sign_in(server_, client_, "+15550108000");
  EXPECT_EQ(client_.get(me()["avatar"]["url"].get<std::string>()).status, 200) << "the avatar in use stays";
}

// The upload route takes bodies up to its own setting, past the 1 MiB that JSON routes keep.
TEST(UploadLimit, OnlyTheUploadRouteTakesLargeBodies) {
  constexpr std::size_t large_limit = 3'000'000;
  fs::path dir = fresh_folder();
  {
    server_process server(
        server_options{{"--uploads-dir", dir.string(), "--max-upload-bytes", std::to_string(large_limit)}});
    http_client client;
    auto me = sign_in(server, client, "+15550108003");
    // Noise does not compress: 1,000 x 600 pixels make a PNG of about 1.8 MB.
    pixels noise = pixels::blank(1000, 600, 3);
    std::mt19937 random(7);
    for (auto& sample : noise.data) sample = static_cast<std::uint8_t>(random());
    const std::string big = png_of(noise);
    ASSERT_GT(big.size(), 1024u * 1024u);
    ASSERT_LT(big.size(), large_limit);

    auto ticket = client.post_json(server.url("/api/uploads/presigned-url"),
                                   {{"contentType", "image/png"}, {"fileName", "noise.png"}}, me.access_token);
    ASSERT_EQ(ticket.status, 200);
    EXPECT_EQ(ticket.json()["maxBytes"], large_limit);
    auto sent = client.send("PUT", ticket.json()["presignedUrl"].get<std::string>(), big, {"Content-Type: image/png"});
    EXPECT_EQ(sent.status, 200) << sent.body;
    auto confirmed =
        client.post_json(server.url("/api/uploads/confirm"), {{"fileId", ticket.json()["fileId"]}}, me.access_token);
    EXPECT_EQ(confirmed.status, 200) << confirmed.body;

    const std::string json_body = nlohmann::json{
        {"contentType", "image/png"},
        {"fileName", "noise.png"},
        {"padding", std::string(big.size(),
                                'x')}}.dump();
    auto refused = client.send("POST", server.url("/api/uploads/presigned-url"), json_body,
                               {"Content-Type: application/json", "Authorization: Bearer " + me.access_token});
    EXPECT_EQ(refused.status, 413) << "JSON routes keep their own limit";
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST(UploadDemo, MostDemoPeopleHaveAvatarsAndAThirdOfPostsHavePictures) {
  fs::path dir = fresh_folder();
  {
    server_process server(server_options{{"--demo", "--uploads-dir", dir.string()}});
    const auto& db = server.database_url();
    const std::int64_t with = count_rows(db, "SELECT COUNT(*) FROM users WHERE avatar_url IS NOT NULL").value();
    const std::int64_t without = count_rows(db, "SELECT COUNT(*) FROM users WHERE avatar_url IS NULL").value();
    EXPECT_GT(without, 0) << "some people keep the placeholder";
    EXPECT_GT(with, 3 * without);
    const std::int64_t posts = count_rows(db, "SELECT COUNT(*) FROM posts").value();
    const std::int64_t pictured = count_rows(db, "SELECT COUNT(DISTINCT post_id) FROM post_media").value();
    ASSERT_GT(posts, 0);
    EXPECT_GE(pictured * 4, posts);
    EXPECT_LE(pictured * 5, posts * 2);

    http_client client;
    auto organiser = sign_in(server, client, "+15550100100");
    const std::string avatar = organiser.user.at("avatar").at("url");
    auto got = client.get(avatar);
    ASSERT_EQ(got.status, 200);
    auto decoded = uploads::decode_image(image_type::jpeg, got.body, test_decode_limits);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, decoded->height);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace tavelo::testing
