#pragma once
// Command-line options; each also settable through a TAVELO_* environment variable, and the
// command line wins.
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace tavelo::app {

struct options {
  std::string host = "127.0.0.1";
  unsigned short port = 8787;
  std::string database_url = "sqlite:var/tavelo.db";
  bool demo = false;
  // Size of the benchmark data set seeded instead of the demo set; 0 for none (see usage_text).
  unsigned demo_scale = 0;
  // Base of the absolute addresses of what the server serves itself; default http://LISTEN.
  std::optional<std::string> public_url;
  std::optional<std::string> sms_outbox;
  // A provider's REST endpoint for every SMS (see sms/http_sender.cpp); wins over the outbox and
  // the console. Its bearer credential comes from a file or the environment, never the command line
  // (other users can read a process's arguments).
  std::optional<std::string> sms_provider_url;
  std::optional<std::string> sms_provider_token_file;
  std::optional<std::string> sms_provider_token;
  // The shared secret of the provider's inbound-message webhook (opt-outs); the webhook is off
  // without one.
  std::optional<std::string> sms_webhook_secret_file;
  std::optional<std::string> sms_webhook_secret;
  // Text blasts: messages per organiser per 24 hours, delivery threads, and sending rates.
  unsigned blast_daily_cap = 20'000;
  unsigned blast_workers = 4;
  unsigned sms_rate = 100;
  unsigned sms_rate_per_organiser = 20;
  // Print codes on the console: for a developer's machine only, so it must be asked for (or --demo).
  bool sms_console = false;
  // Peers whose X-Forwarded-For is believed (CIDR blocks); none by default.
  std::vector<std::string> trusted_proxies;
  std::vector<std::string> allowed_origins;
  std::optional<std::string> ui_dir;
  // Uploaded pictures; default: a folder "uploads" beside an SQLite database, else var/uploads.
  std::optional<std::string> uploads_dir;
  std::size_t max_upload_bytes = 5 * 1024 * 1024;
  // Signed desktop release archives offered by the update feed; without it the feed offers none.
  std::optional<std::string> releases_dir;
  unsigned threads = 0;  // 0: one per core
  unsigned workers = 0;  // 0: see default_workers
  std::size_t max_connections = 4096;
  // One address's share of the connections: the interface opens about six, and an office of twenty
  // behind one router's address then fits, while 32 addresses are still needed to take every place.
  std::size_t max_connections_per_address = 128;
  // The whole request header must arrive this soon after the accept (or after its first byte on a
  // kept-alive connection): any client sends it in one go; only a slow-sender attack needs longer.
  unsigned header_timeout_s = 10;
  // A kept-alive connection idle this long between requests is closed: long enough for an open
  // view's polling to reuse it, short enough that idle sockets do not pile up.
  unsigned keep_alive_timeout_s = 30;
  unsigned prune_every_s = 600;
  // Wallet: how long a sale's money is held after its event ends (after the sale when the event
  // has no end), and the interval of the payment service's steps (payouts, onboarding, releases).
  unsigned wallet_hold_s = 7 * 24 * 60 * 60;
  unsigned payout_step_ms = 60'000;
  // The card payment service that captures buyers' payments: "none" (orders that cost money are
  // refused), "local" (test cards only; implied by --demo) or "http" (a hosted service at
  // payment_provider_url, whose bearer credential comes from a file or the environment, never the
  // command line, and whose webhook secret is required).
  std::optional<std::string> payment_provider;
  std::optional<std::string> payment_provider_url;
  std::optional<std::string> payment_provider_token_file;
  std::optional<std::string> payment_provider_token;
  std::optional<std::string> payment_webhook_secret_file;
  std::optional<std::string> payment_webhook_secret;
  // How long a placed order holds its seats while waiting for its payment.
  unsigned order_payment_timeout_s = 15 * 60;
  std::optional<std::string> test_clock_file;
  bool help = false;
};

// getenv is passed in so that tests need not touch the process environment.
using env_reader = const char* (*)(const char*);
result<options> parse_options(int argc, const char* const* argv, env_reader env);

std::string usage_text();

// The uploads folder the options name or imply.
std::string uploads_dir_of(const options& opts);

}  // namespace tavelo::app
