#include "app/service.hpp"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "admin/purge_job.hpp"
#include "app/routes.hpp"
#include "blasts/delivery_worker.hpp"
#include "core/clock.hpp"
#include "demo/demo_seed.hpp"
#include "demo/scale_seed.hpp"
#include "http/server.hpp"
#include "maintenance/pruning.hpp"
#include "media/public_urls.hpp"
#include "orders/order_expiry.hpp"
#include "orders/payment_gateway.hpp"
#include "sms/sms_sender.hpp"
#include "store/migrations.hpp"
#include "uploads/folder_storage.hpp"
#include "uploads/upload_service.hpp"
#include "wallet/wallet_worker.hpp"

namespace tavelo::app {
namespace {

// A request holds at most one connection; the spares serve start-up work and the background steps
// (pruning, the wallet, expired orders) beside the workers.
constexpr std::size_t spare_connections = 3;
// Handlers spend most of their time waiting on the database, so several per core keep the cores
// busy; the floor keeps a small machine from queueing behind one slow request.
constexpr unsigned workers_per_core = 4;
constexpr unsigned min_workers = 8;
// Descriptors kept back from client connections: database connections, log and data files.
constexpr rlim_t reserved_descriptors = 64;
// Abandoned checkouts give back their promo code uses within seconds of their time running out
// (their seats are free at once); one indexed look at the pending orders costs next to nothing.
constexpr std::chrono::seconds order_sweep_every{2};
// Blocks this large (decoded pictures, the decoders' work areas) get mappings of their own, which
// go back to the system when freed. Left to itself, glibc raises this bound after the first such
// free and serves later ones from per-thread arenas, which keep what is freed at their top: every
// request worker that ever checked a picture would go on holding tens of megabytes.
constexpr int own_mapping_from_bytes = 1024 * 1024;

// Raises the soft descriptor limit to the hard one and fits the connection cap under it.
std::size_t fit_connection_cap(std::size_t wanted, std::size_t database_connections) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return wanted;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  const rlim_t kept = reserved_descriptors + database_connections;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur <= kept) return wanted;
  return std::min<std::size_t>(wanted, static_cast<std::size_t>(limit.rlim_cur - kept));
}

// A secret from its file (first line) or from the value the environment gave; never printed.
result<std::optional<std::string>> read_secret(const std::optional<std::string>& file,
                                               const std::optional<std::string>& value, std::string_view what) {
  if (!file) return value;
  std::ifstream in(*file);
  std::string line;
  if (!in || !std::getline(in, line)) return fail(status::internal, fmt::format("cannot read the {} file", what));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (line.empty()) return fail(status::internal, fmt::format("the {} file is empty", what));
  return line;
}

result<std::unique_ptr<sms::sms_sender>> make_sms_sender(const options& opts) {
  if (opts.sms_provider_url) {
    auto token = read_secret(opts.sms_provider_token_file, opts.sms_provider_token, "SMS provider credential");
    if (!token) return std::unexpected(token.error());
    return sms::make_http_sender(*opts.sms_provider_url, token->value_or(""));
  }
  if (opts.sms_outbox) return sms::make_outbox_sender(*opts.sms_outbox);
  if (opts.sms_console || opts.demo) return sms::make_console_sender();
  return fail(status::internal,
              "no SMS sender configured: pass --sms-outbox FILE, or --sms-console on a developer's machine "
              "(sign-in codes are printed only when asked for)");
}

// The card payment service the options name; none unless one is asked for (or --demo), since the
// local one takes test cards and moves no real money.
result<std::unique_ptr<orders::payment_gateway>> make_card_payments(const options& opts) {
  const std::string kind = opts.payment_provider.value_or(opts.demo ? "local" : "none");
  if (kind == "local") return orders::make_local_gateway();
  if (kind == "http") {
    if (!opts.payment_provider_url)
      return fail(status::internal, "--payment-provider http needs --payment-provider-url");
    if (!opts.payment_webhook_secret_file && !opts.payment_webhook_secret) {
      return fail(status::internal,
                  "--payment-provider http needs a webhook secret (--payment-webhook-secret-file): captures are "
                  "confirmed through the webhook");
    }
    auto token =
        read_secret(opts.payment_provider_token_file, opts.payment_provider_token, "payment provider credential");
    if (!token) return std::unexpected(token.error());
    return orders::make_http_gateway(*opts.payment_provider_url, token->value_or(""));
  }
  return std::unique_ptr<orders::payment_gateway>();
}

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
      opts.sms_outbox ? fmt::format("in {}", *opts.sms_outbox) : std::string("on this console"), demo::organiser_phone,
      demo::administrator_phone);
  if (opts.payment_provider.value_or("local") == "local") {
    fmt::print("Orders are paid with the local test card: paymentToken {}\n", orders::local_test_card_token);
  }
}

}  // namespace

int run_service(const options& opts) {
  mallopt(M_MMAP_THRESHOLD, own_mapping_from_bytes);
  auto time = make_clock(opts);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned threads = opts.threads ? opts.threads : cores;
  const unsigned workers = opts.workers ? opts.workers : std::max(min_workers, workers_per_core * cores);
  auto sms = make_sms_sender(opts);
  if (!sms) {
    fmt::print(stderr, "error: {}\n", describe(sms.error()));
    return 1;
  }
  auto proxies = http::trusted_proxies::parse(opts.trusted_proxies);
  if (!proxies) {
    fmt::print(stderr, "error: {}\n", describe(proxies.error()));
    return 1;
  }

  auto webhook_secret = read_secret(opts.sms_webhook_secret_file, opts.sms_webhook_secret, "SMS webhook secret");
  if (!webhook_secret) {
    fmt::print(stderr, "error: {}\n", describe(webhook_secret.error()));
    return 1;
  }

  auto card_payments = make_card_payments(opts);
  if (!card_payments) {
    fmt::print(stderr, "error: {}\n", describe(card_payments.error()));
    return 1;
  }
  auto payment_webhook_secret =
      read_secret(opts.payment_webhook_secret_file, opts.payment_webhook_secret, "payment webhook secret");
  if (!payment_webhook_secret) {
    fmt::print(stderr, "error: {}\n", describe(payment_webhook_secret.error()));
    return 1;
  }

  auto db = store::open_database(opts.database_url, workers + spare_connections + opts.blast_workers);
  if (!db) {
    fmt::print(stderr, "error: {}\n", describe(db.error()));
    return 1;
  }
  auto migrated = store::migrate(**db, store::embedded_migrations(), time->now_ms());
  if (!migrated) {
    fmt::print(stderr, "error: {}\n", describe(migrated.error()));
    return 1;
  }
  if (opts.demo_scale > 0) {
    auto seeded = demo::seed_scale_if_empty(**db, time->now_ms(), opts.demo_scale);
    if (!seeded) {
      fmt::print(stderr, "error: demo scale data: {}\n", describe(seeded.error()));
      return 1;
    }
  }

  auto storage = uploads::folder_storage::create(uploads_dir_of(opts));
  if (!storage) {
    fmt::print(stderr, "error: {}\n", describe(storage.error()));
    return 1;
  }

  auth::otp_service otp(*time, **sms);
  auth::session_service sessions(*time);

  media::public_urls urls;
  analytics::view_recorder views;
  uploads::upload_service uploads(*time, **storage, urls, static_cast<std::int64_t>(opts.max_upload_bytes));
  std::unique_ptr<blasts::delivery_worker> blast_delivery;
  const blasts::blast_config blast_config{opts.blast_daily_cap, *webhook_secret, [&blast_delivery] {
                                            if (blast_delivery) blast_delivery->wake();
                                          }};
  auto payments = wallet::make_local_provider(opts.payout_step_ms);
  std::optional<releases::release_folder> published;
  if (opts.releases_dir) published.emplace(*opts.releases_dir);
  http::router routes =
      make_routes({*time, otp, sessions, urls, views, uploads, &blast_config, published ? &*published : nullptr,
                   payments.get(), static_cast<std::int64_t>(opts.wallet_hold_s) * 1000, card_payments->get(),
                   *payment_webhook_secret, static_cast<std::int64_t>(opts.order_payment_timeout_s) * 1000});

  std::optional<http::static_files> ui;
  if (opts.ui_dir) {
    if (!std::filesystem::exists(std::filesystem::path(*opts.ui_dir) / "index.html")) {
      fmt::print(stderr, "warning: {} has no index.html; build the interface first (cd ui && npm run build)\n",
                 *opts.ui_dir);
    }
    ui.emplace(*opts.ui_dir);
  }
  http::authenticator bearer = [&sessions](http::context& ctx, std::string_view token) -> result<http::principal> {
    auto conn = ctx.connection_outside_snapshot();
    if (!conn) return std::unexpected(conn.error());
    return sessions.authenticate(**conn, token);
  };
  const http::trusted_proxies balancers = *proxies;
  http::pipeline app(**db, std::move(routes), http::cors_policy(opts.allowed_origins), std::move(bearer), std::move(ui),
                     std::move(*proxies));
  maintenance::pruner pruning(**db, *time, std::chrono::seconds(opts.prune_every_s), **storage);
  admin::purge_job purging(**db, *time, std::chrono::seconds(opts.prune_every_s));

  const std::size_t max_connections = fit_connection_cap(opts.max_connections, workers + spare_connections);
  // A contact import carries the whole file: 50,000 lines of names, phones and addresses.
  constexpr std::uint64_t max_contact_import_bytes = 8 * 1024 * 1024;
  const std::vector<http::large_body_route> large_bodies = {
      {"PUT", "/api/uploads/", opts.max_upload_bytes},
      {"POST", "/api/owner-contacts/import", max_contact_import_bytes}};
  http::server_settings listening;
  listening.host = opts.host;
  listening.port = opts.port;
  listening.threads = threads;
  listening.workers = workers;
  listening.max_connections = max_connections;
  listening.max_connections_per_address = opts.max_connections_per_address;
  listening.header_timeout = std::chrono::seconds(opts.header_timeout_s);
  listening.keep_alive_timeout = std::chrono::seconds(opts.keep_alive_timeout_s);
  listening.proxies = balancers;
  listening.large_bodies = large_bodies;
  auto listener = http::server::create(listening, app);
  if (!listener) {
    fmt::print(stderr, "error: {}\n", describe(listener.error()));
    return 1;
  }
  std::string shown_host = opts.host.find(':') != std::string::npos ? "[" + opts.host + "]" : opts.host;
  urls.set_base(opts.public_url.value_or(fmt::format("http://{}:{}", shown_host, (*listener)->port())));
  // Seeded once the address is known (demo pictures are stored under it) and before serving.
  if (opts.demo) {
    auto seeded = demo::seed_if_empty(**db, time->now_ms(), {**storage, urls});
    if (!seeded) {
      fmt::print(stderr, "error: demo data: {}\n", describe(seeded.error()));
      return 1;
    }
    print_demo_help(opts, *seeded);
  }
  fmt::print(
      "tavelo-server listening on http://{}:{} ({} network threads, {} workers, {} connections at most, {} per "
      "address, {})\n",
      shown_host, (*listener)->port(), threads, workers, max_connections, opts.max_connections_per_address,
      store::redact_database_url(opts.database_url));
  if (opts.ui_dir) fmt::print("interface served at http://{}:{}/\n", shown_host, (*listener)->port());
  std::fflush(stdout);

  blast_delivery = std::make_unique<blasts::delivery_worker>(
      **db, blasts::claim_style_for(opts.database_url), *time, **sms,
      blasts::worker_settings{opts.blast_workers, static_cast<double>(opts.sms_rate),
                              static_cast<double>(opts.sms_rate_per_organiser)});
  wallet::wallet_worker wallet_steps(**db, *payments, *time, std::chrono::milliseconds(opts.payout_step_ms));
  orders::order_expiry_worker order_expiry(**db, *time, order_sweep_every);
  (*listener)->run();
  blast_delivery.reset();
  fmt::print(stderr, "tavelo-server stopped\n");
  return 0;
}

}  // namespace tavelo::app
