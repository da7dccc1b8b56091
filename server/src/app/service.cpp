#include "app/service.hpp"

#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "analytics/analytics_routes.hpp"
#include "analytics/link_view_routes.hpp"
#include "app/health_routes.hpp"
#include "auth/auth_routes.hpp"
#include "contacts/contact_routes.hpp"
#include "core/clock.hpp"
#include "demo/demo_seed.hpp"
#include "demo/scale_seed.hpp"
#include "events/event_routes.hpp"
#include "http/server.hpp"
#include "media/media_routes.hpp"
#include "media/public_urls.hpp"
#include "orders/order_routes.hpp"
#include "sms/sms_sender.hpp"
#include "store/migrations.hpp"
#include "users/user_routes.hpp"
#include "venues/venue_routes.hpp"

namespace tavelo::app {
namespace {

// A request holds at most one connection; the spares serve start-up work beside the workers.
constexpr std::size_t spare_connections = 2;

std::unique_ptr<clock> make_clock(const options& opts) {
#ifdef TAVELO_SERVER_TEST_HOOKS
  if (opts.test_clock_file) {
    fmt::print(stderr, "warning: test clock in use ({}); never run this in production\n", *opts.test_clock_file);
    return make_test_clock(*opts.test_clock_file);
  }
#else
  (void)opts;
#endif
  return make_system_clock();
}

void print_demo_help(const options& opts, bool seeded_now) {
  fmt::print(
      "Demo data {}. Sign in with one of these numbers; the code arrives {}:\n"
      "  organiser      {}\n"
      "  administrator  {}\n",
      seeded_now ? "seeded" : "kept (the database already had users)",
      opts.sms_outbox ? fmt::format("in {}", *opts.sms_outbox) : std::string("on this console"),
      demo::organiser_phone, demo::administrator_phone);
}

}  // namespace

int run_service(const options& opts) {
  auto time = make_clock(opts);
  unsigned threads = opts.threads ? opts.threads : std::max(1u, std::thread::hardware_concurrency());

  auto db = store::open_database(opts.database_url, threads + spare_connections);
  if (!db) {
    fmt::print(stderr, "error: {}\n", db.error().message);
    return 1;
  }
  auto migrated = store::migrate(**db, store::embedded_migrations(), time->now_ms());
  if (!migrated) {
    fmt::print(stderr, "error: {}\n", migrated.error().message);
    return 1;
  }
  if (opts.demo_scale > 0) {
    auto seeded = demo::seed_scale_if_empty(**db, time->now_ms(), opts.demo_scale);
    if (!seeded) {
      fmt::print(stderr, "error: demo scale data: {}\n", seeded.error().message);
      return 1;
    }
  }
  if (opts.demo) {
    auto seeded = demo::seed_if_empty(**db, time->now_ms());
    if (!seeded) {
      fmt::print(stderr, "error: demo data: {}\n", seeded.error().message);
      return 1;
    }
    print_demo_help(opts, *seeded);
  }

  auto sms = opts.sms_outbox ? sms::make_outbox_sender(*opts.sms_outbox) : sms::make_console_sender();
  auth::otp_service otp(*time, *sms);
  auth::session_service sessions(*time);

  http::router routes;
  add_health_routes(routes);
  auth::add_auth_routes(routes, *time, otp, sessions);
  users::add_user_routes(routes, *time);
  media::public_urls urls;
  events::add_event_routes(routes, *time, urls);
  orders::add_order_routes(routes, *time);
  venues::add_venue_routes(routes, urls);
  contacts::add_contact_routes(routes);
  analytics::add_analytics_routes(routes, *time);
  analytics::add_link_view_routes(routes, *time);
  media::add_media_routes(routes);

  std::optional<http::static_files> ui;
  if (opts.ui_dir) {
    if (!std::filesystem::exists(std::filesystem::path(*opts.ui_dir) / "index.html")) {
      fmt::print(stderr, "warning: {} has no index.html; build the interface first (cd ui && npm run build)\n",
                 *opts.ui_dir);
    }
    ui.emplace(*opts.ui_dir);
  }
  http::authenticator bearer = [&sessions](http::context& ctx, std::string_view token) -> result<http::principal> {
    auto conn = ctx.connection();
    if (!conn) return std::unexpected(conn.error());
    return sessions.authenticate(**conn, token);
  };
  http::pipeline app(**db, std::move(routes), http::cors_policy(opts.allowed_origins), std::move(bearer), std::move(ui));

  auto listener = http::server::create({opts.host, opts.port, threads}, app);
  if (!listener) {
    fmt::print(stderr, "error: {}\n", listener.error().message);
    return 1;
  }
  std::string shown_host = opts.host.find(':') != std::string::npos ? "[" + opts.host + "]" : opts.host;
  urls.set_base(opts.public_url.value_or(fmt::format("http://{}:{}", shown_host, (*listener)->port())));
  fmt::print("tavelo-server listening on http://{}:{} ({} threads, {})\n", shown_host, (*listener)->port(), threads,
             store::redact_database_url(opts.database_url));
  if (opts.ui_dir) fmt::print("interface served at http://{}:{}/\n", shown_host, (*listener)->port());
  std::fflush(stdout);

  (*listener)->run();
  fmt::print(stderr, "tavelo-server stopped\n");
  return 0;
}

}  // namespace tavelo::app
