#include "request_world.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "app/routes.hpp"
#include "store/migrations.hpp"
#include "users/user.hpp"

namespace tavelo::fuzz {
namespace {

namespace fs = std::filesystem;

// 2026-03-01T12:00:00Z: a fixed start keeps runs comparable.
constexpr std::int64_t start_ms = 1'772'366'400'000;
constexpr std::int64_t step_ms = 1000;
// Access tokens live fifteen minutes; a new one well before that keeps every input signed in.
constexpr std::int64_t bearer_renewal_ms = 10 * 60 * 1000;
// One connection is enough: the harness sends one request at a time.
constexpr std::size_t pool_size = 2;
constexpr std::string_view organiser_phone = "+15550190001";
constexpr std::string_view guest_phone = "+15550190002";
constexpr std::string_view extra_origin = "http://localhost:3100";
constexpr std::string_view client_address = "127.0.0.1";
// Set, so the payment webhook checks what it is sent instead of answering that it is switched off.
constexpr std::string_view payment_webhook_secret = "fuzz-payment-webhook-secret";
// The harness plays a balancer on loopback, so X-Forwarded-For from the input is read as well.
const std::vector<std::string> trusted_proxy_blocks = {"127.0.0.0/8"};

fs::path make_temp_dir() {
  // Memory-backed when possible: SQLite syncs every commit, and a disk would set the pace.
  fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "tavelo-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder under " + base.string());
  return pattern;
}

void write_file(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

template <class T>
T need(result<T> value, std::string_view what) {
  if (!value) throw std::runtime_error(fmt::format("{}: {}", what, value.error().message));
  return std::move(*value);
}

}  // namespace

request_world::request_world()
    : dir_(make_temp_dir()),
      secret_text_("private file beside the interface folder"),
      time_(start_ms),
      db_(need(store::open_database("sqlite:" + (dir_ / "fuzz.db").string(), pool_size), "open database")),
      sms_(sms::make_outbox_sender(dir_ / "sms-outbox.jsonl")),
      otp_(time_, *sms_),
      sessions_(time_) {
  need(store::migrate(*db_, store::embedded_migrations(), time_.now_ms()), "migrate");

  write_file(dir_ / "ui" / "index.html", "<!doctype html><title>Tavelo</title>");
  write_file(dir_ / "ui" / "404.html", "<!doctype html><title>Not found</title>");
  write_file(dir_ / "ui" / "assets" / "app.js", "console.log('tavelo')");
  write_file(dir_ / "ui-private" / "secret.txt", secret_text_);
  fs::create_directory_symlink(dir_ / "ui-private", dir_ / "ui" / "private");

  storage_ = need(uploads::folder_storage::create(dir_ / "uploads"), "uploads folder");
  // The request layer's body limit is the server's business; here the route's own check applies.
  constexpr std::int64_t max_upload_bytes = 64 * 1024;
  uploads_ = std::make_unique<uploads::upload_service>(time_, *storage_, urls_, max_upload_bytes);
  // Orders are paid as in the functional tests: the local payment service and its test card.
  card_payments_ = orders::make_local_gateway();
  app::route_services services{time_, otp_, sessions_, urls_, views_, *uploads_};
  services.card_payments = card_payments_.get();
  services.payment_webhook_secret = std::string(payment_webhook_secret);
  http::router routes = app::make_routes(services);
  urls_.set_base("http://127.0.0.1:8787");

  http::authenticator bearer = [this](http::context& ctx, std::string_view token) -> result<http::principal> {
    auto conn = ctx.connection();
    if (!conn) return std::unexpected(conn.error());
    return sessions_.authenticate(**conn, token);
  };
  pipeline_ = std::make_unique<http::pipeline>(*db_, std::move(routes), http::cors_policy({std::string(extra_origin)}),
                                               std::move(bearer), http::static_files(dir_ / "ui"),
                                               need(http::trusted_proxies::parse(trusted_proxy_blocks), "proxies"));

  organiser_bearer_ = sign_in(std::string(organiser_phone));
  bearer_issued_at_ = time_.now_ms();
  const std::string guest = "Bearer " + sign_in(std::string(guest_phone));
  const std::string organiser = "Bearer " + organiser_bearer_;
  auto as = [](const std::string& who, std::string method, std::string target, std::string body) {
    http::request req{std::move(method), std::move(target), {{"Authorization", who}}, std::move(body), {}};
    return req;
  };
  // Event 1: the organiser's published paid event with room; event 2 a draft; event 3 the guest's
  // published event; event 4 cancelled.
  must(as(organiser, "POST", "/api/events",
          R"({"name":"Harbour gala","startDate":"2030-06-01T19:00:00.000Z","isPublic":true,"isPaid":true,)"
          R"("doorCoverPriceCents":1500,"maxCapacity":100})"),
       201);
  must(as(organiser, "PATCH", "/api/events/1", R"({"status":"published"})"), 200);
  must(as(organiser, "POST", "/api/events", R"({"name":"Quiet draft","startDate":"2030-07-01"})"), 201);
  must(as(guest, "POST", "/api/events",
          R"({"name":"Guest party","startDate":"2030-08-01T20:00:00+02:00","isPublic":true})"),
       201);
  must(as(guest, "PATCH", "/api/events/3", R"({"status":"published"})"), 200);
  must(as(organiser, "POST", "/api/events", R"({"name":"Called off","startDate":"2030-09-01T10:00Z"})"), 201);
  must(as(organiser, "PATCH", "/api/events/4", R"({"status":"published"})"), 200);
  must(as(organiser, "PATCH", "/api/events/4", R"({"status":"cancelled"})"), 200);
  // Attendee 1: the guest at event 1, so the organiser can check someone in.
  must(as(guest, "POST", "/api/events/1/rsvp", ""), 201);
  must(as(organiser, "POST", "/api/events/3/rsvp", R"({"status":"requested"})"), 201);
  must(as(guest, "PUT", "/api/users/profile", R"({"userName":"guest_one","firstName":"Gus"})"), 200);
}

request_world::~request_world() {
  pipeline_.reset();
  db_.reset();
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string request_world::sign_in(const std::string& phone) {
  auto lease = need(db_->acquire(), "acquire");
  auto tx = need(store::transaction::begin(*lease), "begin");
  auto user_id = need(users::ensure_user_for_phone(*lease, phone, time_.now_ms()), "user");
  auto pair = need(sessions_.open(*lease, user_id, R"({"platform":"fuzz"})"), "session");
  if (auto committed = tx.commit(); !committed) throw std::runtime_error("commit: " + committed.error().message);
  return pair.access_token;
}

void request_world::renew_when_old() {
  if (time_.now_ms() - bearer_issued_at_ < bearer_renewal_ms) return;
  organiser_bearer_ = sign_in(std::string(organiser_phone));
  bearer_issued_at_ = time_.now_ms();
}

http::response request_world::must(http::request req, int expected_status) {
  req.client_address = client_address;
  auto res = pipeline_->handle(req);
  if (res.status != expected_status) {
    throw std::runtime_error(
        fmt::format("set-up request {} {} answered {}: {}", req.method, req.target, res.status, res.body));
  }
  return res;
}

http::response request_world::handle(http::request req) {
  time_.advance(step_ms);
  renew_when_old();
  if (req.header("Authorization").empty()) req.headers.emplace_back("Authorization", "Bearer " + organiser_bearer_);
  req.client_address = client_address;
  return pipeline_->handle(req);
}

}  // namespace tavelo::fuzz
