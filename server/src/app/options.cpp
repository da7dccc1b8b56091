/*
 * Builds the server's options from the environment first and the command line second, and supplies
 * the help text. Options with a value go through apply from both sources; it picks the field,
 * checks the value where a limit is set, and returns an error that stops the parsing. Since the
 * command line is applied last, its single values replace those of the environment, while trusted
 * proxies and allowed origins add up from both. uploads_dir_of works on the finished options,
 * because its fallback depends on the database URL.
 */
#include "app/options.hpp"

#include <charconv>
#include <filesystem>
#include <string_view>

#include <fmt/format.h>

namespace tavelo::app {
namespace {

// Splits at the last colon, so the colons inside a bracketed IPv6 host stay with the host:
// "[::1]:8787" gives host "::1" and port 8787. out is written only once both parts have passed.
result<void> parse_listen(std::string_view text, options& out) {
  auto colon = text.rfind(':');
  // A colon in first place means that the host is empty, as in ":8787".
  if (colon == std::string_view::npos || colon == 0) {
    return fail(status::bad_request, fmt::format("--listen expects HOST:PORT, got '{}'", text));
  }
  std::string_view host = text.substr(0, colon);
  std::string_view port = text.substr(colon + 1);
  // The brackets only mark where an IPv6 address ends, so they are dropped. The size test leaves
  // "[]" alone, as nothing would remain of it.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  unsigned value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // from_chars stops at the first character that is not a digit, so the end check is what refuses
  // "80x". An empty port is an error from from_chars itself. The upper limit has to be tested
  // before the cast to unsigned short, which would turn 65536 into 0. Port 0 passes.
  if (ec != std::errc{} || end != port.data() + port.size() || value > 65535) {
    return fail(status::bad_request, fmt::format("--listen has an invalid port: '{}'", port));
  }
  out.host = std::string(host);
  out.port = static_cast<unsigned short>(value);
  return {};
}

// Reads the number of network threads, from 1 to 256, and leaves out untouched when the text is
// refused.
result<void> parse_threads(std::string_view text, options& out) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  constexpr unsigned max_threads = 256;
  // A minus sign is not read for an unsigned value, so "-1" fails in from_chars instead of
  // wrapping to a large number.
  if (ec != std::errc{} || end != text.data() + text.size() || value == 0 || value > max_threads) {
    return fail(status::bad_request, fmt::format("--threads expects 1 to {}, got '{}'", max_threads, text));
  }
  out.threads = value;
  return {};
}

// A whole number in [min, max] for option `name`.
result<unsigned> parse_count(std::string_view name, std::string_view text, unsigned min, unsigned max) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both bounds are inclusive. The text must be digits from start to end: "5s", " 5" and "+5" are
  // refused, and a number too large for unsigned is reported by ec.
  if (ec != std::errc{} || end != text.data() + text.size() || value < min || value > max) {
    return fail(status::bad_request, fmt::format("--{} expects {} to {}, got '{}'", name, min, max, text));
  }
  return value;
}

// Has its own parser with the same checks as parse_count, and stores the scale only after they
// pass.
result<void> parse_demo_scale(std::string_view text, options& out) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // 1000 units is 100 million link views: past what one machine's disk should be asked to hold.
  constexpr unsigned max_scale = 1000;
  if (ec != std::errc{} || end != text.data() + text.size() || value == 0 || value > max_scale) {
    return fail(status::bad_request, fmt::format("--demo-scale expects 1 to {}, got '{}'", max_scale, text));
  }
  out.demo_scale = value;
  return {};
}

result<void> parse_public_url(std::string_view text, options& out) {
  if (!(text.starts_with("http://") || text.starts_with("https://")) || text.ends_with('/')) {
    return fail(status::bad_request,
                fmt::format("--public-url expects http(s)://HOST[:PORT] without a trailing slash, got '{}'", text));
  }
  out.public_url = std::string(text);
  return {};
}

// The match is exact and case-sensitive: "TRUE", "0" and an empty string all count as off.
bool truthy(std::string_view v) { return v == "1" || v == "true" || v == "yes" || v == "on"; }

// Applies one option; `value` is empty for flags.
result<void> apply(std::string_view name, std::string_view value, options& out) {
  // Names arrive here without their leading dashes, from both sources. Branches that hand over to
  // a parser return its result directly; the others store the value and reach the final return.
  // Paths, database and provider URLs and credentials files are stored as given and not opened or
  // checked here.
  if (name == "listen") return parse_listen(value, out);
  if (name == "db")
    out.database_url = std::string(value);
  else if (name == "sms-outbox")
    out.sms_outbox = std::string(value);
  else if (name == "sms-provider-url")
    out.sms_provider_url = std::string(value);
  else if (name == "sms-provider-token-file")
    out.sms_provider_token_file = std::string(value);
  else if (name == "sms-webhook-secret-file")
    out.sms_webhook_secret_file = std::string(value);
  else if (name == "blast-daily-cap" || name == "blast-workers" || name == "sms-rate" ||
           name == "sms-rate-per-organiser") {
    // A million messages a day is past any single organiser's audience; threads past 64 only wait
    // on the provider; rates past 10,000 a second are past what providers accept from one account.
    struct bound {
      std::string_view name;
      unsigned max;
      // The member of options that this row fills, so one loop can check and store four options.
      unsigned options::*field;
    };
    // Each row ties a name to its upper limit and its field. A name added to the condition above
    // needs a row here as well, or its value would be dropped without an error.
    constexpr bound bounds[] = {{"blast-daily-cap", 1'000'000, &options::blast_daily_cap},
                                {"blast-workers", 64, &options::blast_workers},
                                {"sms-rate", 10'000, &options::sms_rate},
                                {"sms-rate-per-organiser", 10'000, &options::sms_rate_per_organiser}};
    for (const auto& b : bounds) {
      if (b.name != name) continue;
      auto n = parse_count(name, value, 1, b.max);
      if (!n) return std::unexpected(n.error());
      // Member access binds tighter than .*, so this reads b.field first and then writes that
      // member of out.
      out.*b.field = *n;
    }
  } else if (name == "allow-origin")
    out.allowed_origins.emplace_back(value);
  else if (name == "ui")
    out.ui_dir = std::string(value);
  else if (name == "uploads-dir")
    out.uploads_dir = std::string(value);
  else if (name == "releases-dir")
    out.releases_dir = std::string(value);
  else if (name == "max-upload-bytes") {
    // Bodies are held in memory while they are checked; 64 MiB is past any photo worth keeping.
    constexpr unsigned min_upload_bytes = 1024;
    // 67,108,864 bytes, which fits the unsigned that parse_count returns.
    constexpr unsigned max_upload_bytes = 64 * 1024 * 1024;
    auto n = parse_count(name, value, min_upload_bytes, max_upload_bytes);
    if (!n) return std::unexpected(n.error());
    out.max_upload_bytes = *n;
  } else if (name == "threads")
    return parse_threads(value, out);
  else if (name == "trust-proxy")
    out.trusted_proxies.emplace_back(value);
  else if (name == "workers" || name == "max-connections" || name == "max-connections-per-address" ||
           name == "prune-every") {
    // Workers beyond a few hundred only queue on the database; a million connections is past any
    // descriptor limit; a day between prunings is the longest that keeps tables small.
    struct bound {
      std::string_view name;
      unsigned max;
    };
    // This table holds limits only; the field is chosen by the comparisons after parsing. All four
    // options start at 1.
    constexpr bound bounds[] = {{"workers", 512},
                                {"max-connections", 1'000'000},
                                {"max-connections-per-address", 1'000'000},
                                {"prune-every", 86'400}};
    // Stays 0 if no row matches, and parse_count then refuses every value, since nothing lies
    // between 1 and 0. A name missing from the table therefore shows up as an error.
    unsigned max = 0;
    for (const auto& b : bounds) {
      if (b.name == name) max = b.max;
    }
    auto n = parse_count(name, value, 1, max);
    if (!n) return std::unexpected(n.error());
    // The final else stands for prune-every. Another name added to this group needs a branch of
    // its own before it, or its value would overwrite prune_every_s.
    if (name == "workers")
      out.workers = *n;
    else if (name == "max-connections")
      out.max_connections = *n;
    else if (name == "max-connections-per-address")
      out.max_connections_per_address = *n;
    else
      out.prune_every_s = *n;
  } else if (name == "header-timeout" || name == "keep-alive-timeout") {
    // Past five minutes for a header only serves slow-sender attacks; past an hour idle, a
    // connection is better opened afresh.
    constexpr unsigned max_header_timeout_s = 300;
    constexpr unsigned max_keep_alive_timeout_s = 3600;
    // Decides both the limit and the field, so the two stay matched: 300 seconds for the header
    // timeout, 3600 for keep-alive.
    const bool header = name == "header-timeout";
    auto n = parse_count(name, value, 1, header ? max_header_timeout_s : max_keep_alive_timeout_s);
    if (!n) return std::unexpected(n.error());
    (header ? out.header_timeout_s : out.keep_alive_timeout_s) = *n;
  } else if (name == "wallet-hold") {
    // A quarter of a year is past any card network's dispute window that a hold could cover.
    constexpr unsigned max_hold_s = 90 * 24 * 60 * 60;
    // Zero is accepted here, while the other calls of parse_count start at 1 or higher. The upper
    // limit works out to 7,776,000 seconds.
    auto n = parse_count(name, value, 0, max_hold_s);
    if (!n) return std::unexpected(n.error());
    out.wallet_hold_s = *n;
  } else if (name == "payout-step-ms") {
    // Faster than 10 ms only spins the loop; a day is the slowest schedule worth running.
    constexpr unsigned min_step_ms = 10;
    // 86,400,000 ms, well inside the range of a 32-bit unsigned.
    constexpr unsigned max_step_ms = 24 * 60 * 60 * 1000;
    auto n = parse_count(name, value, min_step_ms, max_step_ms);
    if (!n) return std::unexpected(n.error());
    out.payout_step_ms = *n;
  } else if (name == "payment-provider") {
    // Only the word is checked. The URL, token and secret of a hosted service are separate options
    // that may come later on the command line, so their presence cannot be judged at this point.
    if (value != "none" && value != "local" && value != "http") {
      return fail(status::bad_request, fmt::format("--payment-provider expects none, local or http, got '{}'", value));
    }
    out.payment_provider = std::string(value);
  } else if (name == "payment-provider-url")
    out.payment_provider_url = std::string(value);
  else if (name == "payment-provider-token-file")
    out.payment_provider_token_file = std::string(value);
  else if (name == "payment-webhook-secret-file")
    out.payment_webhook_secret_file = std::string(value);
  else if (name == "order-payment-timeout") {
    // Under a minute nobody types a card number; past a day seats sit unsold behind an abandoned
    // checkout.
    constexpr unsigned min_timeout_s = 60;
    // 86,400 seconds. Both ends of the range are accepted.
    constexpr unsigned max_timeout_s = 24 * 60 * 60;
    auto n = parse_count(name, value, min_timeout_s, max_timeout_s);
    if (!n) return std::unexpected(n.error());
    out.order_payment_timeout_s = *n;
  } else if (name == "demo-scale")
    return parse_demo_scale(value, out);
  else if (name == "public-url")
    return parse_public_url(value, out);
#ifdef TAVELO_SERVER_TEST_HOOKS
  else if (name == "test-clock")
    out.test_clock_file = std::string(value);
#endif
  else
    return fail(status::bad_request, fmt::format("unknown option --{} (see --help)", name));
  // Reached by the branches that stored a value without returning; an unknown name has already
  // returned its error.
  return {};
}

// Pairs an environment variable with the option name that apply expects, written without dashes.
struct env_option {
  std::string_view variable;
  std::string_view name;
};
// Each name must be spelled as in apply, because a wrong one fails as an unknown option, and only
// when its variable is set. The order decides which of several bad variables is reported. Flags,
// comma-separated lists and the credentials given by value are read separately in parse_options,
// and --demo-scale has no variable.
constexpr env_option env_options[] = {
    {"TAVELO_LISTEN", "listen"},
    {"TAVELO_DB", "db"},
    {"TAVELO_SMS_OUTBOX", "sms-outbox"},
    {"TAVELO_UI", "ui"},
    {"TAVELO_THREADS", "threads"},
    {"TAVELO_PUBLIC_URL", "public-url"},
    {"TAVELO_WORKERS", "workers"},
    {"TAVELO_MAX_CONNECTIONS", "max-connections"},
    {"TAVELO_MAX_CONNECTIONS_PER_ADDRESS", "max-connections-per-address"},
    {"TAVELO_HEADER_TIMEOUT", "header-timeout"},
    {"TAVELO_KEEP_ALIVE_TIMEOUT", "keep-alive-timeout"},
    {"TAVELO_PRUNE_EVERY", "prune-every"},
    {"TAVELO_WALLET_HOLD", "wallet-hold"},
    {"TAVELO_PAYOUT_STEP_MS", "payout-step-ms"},
    {"TAVELO_UPLOADS_DIR", "uploads-dir"},
    {"TAVELO_RELEASES_DIR", "releases-dir"},
    {"TAVELO_MAX_UPLOAD_BYTES", "max-upload-bytes"},
    {"TAVELO_SMS_PROVIDER_URL", "sms-provider-url"},
    {"TAVELO_SMS_PROVIDER_TOKEN_FILE", "sms-provider-token-file"},
    {"TAVELO_SMS_WEBHOOK_SECRET_FILE", "sms-webhook-secret-file"},
    {"TAVELO_BLAST_DAILY_CAP", "blast-daily-cap"},
    {"TAVELO_BLAST_WORKERS", "blast-workers"},
    {"TAVELO_SMS_RATE", "sms-rate"},
    {"TAVELO_SMS_RATE_PER_ORGANISER", "sms-rate-per-organiser"},
    {"TAVELO_PAYMENT_PROVIDER", "payment-provider"},
    {"TAVELO_PAYMENT_PROVIDER_URL", "payment-provider-url"},
    {"TAVELO_PAYMENT_PROVIDER_TOKEN_FILE", "payment-provider-token-file"},
    {"TAVELO_PAYMENT_WEBHOOK_SECRET_FILE", "payment-webhook-secret-file"},
    {"TAVELO_ORDER_PAYMENT_TIMEOUT", "order-payment-timeout"},
};

}  // namespace

// Takes the environment as a function, so a caller can supply its own; a null result means that
// the variable is unset. With TAVELO_WORKERS=16 and --workers 32 the result is 32. A bad
// environment value is an error even when the command line would replace it, since it is checked
// first.
result<options> parse_options(int argc, const char* const* argv, env_reader env) {
  options out;
  for (const auto& [variable, name] : env_options) {
    // env needs a zero-terminated string, which a string_view does not promise, hence the
    // std::string. An empty variable counts as unset and leaves the default in place.
    if (const char* v = env(std::string(variable).c_str()); v && *v) {
      if (auto applied = apply(name, v, out); !applied) {
        // The message from apply names the option, so the variable is put in front to show where
        // the value came from: "TAVELO_WORKERS: --workers expects 1 to 512, got '0'".
        return fail(status::bad_request, fmt::format("{}: {}", variable, applied.error().message));
      }
    }
  }
  // These two flags can only be switched on. Any other text leaves the default, and the command
  // line has no form that switches them off again.
  if (const char* v = env("TAVELO_DEMO"); v && truthy(v)) out.demo = true;
  if (const char* v = env("TAVELO_SMS_CONSOLE"); v && truthy(v)) out.sms_console = true;
  // These four credentials can be given by value only through the environment; the command line
  // takes just the name of a file that holds them. If both are given, both are kept, and no choice
  // between them is made here.
  if (const char* v = env("TAVELO_SMS_PROVIDER_TOKEN"); v && *v) out.sms_provider_token = std::string(v);
  if (const char* v = env("TAVELO_SMS_WEBHOOK_SECRET"); v && *v) out.sms_webhook_secret = std::string(v);
  if (const char* v = env("TAVELO_PAYMENT_PROVIDER_TOKEN"); v && *v) out.payment_provider_token = std::string(v);
  if (const char* v = env("TAVELO_PAYMENT_WEBHOOK_SECRET"); v && *v) out.payment_webhook_secret = std::string(v);
  // Splits the list at commas and skips empty items, so "a,,b" adds two entries. Spaces are not
  // trimmed, so the items must be separated by the comma alone.
  if (const char* v = env("TAVELO_TRUST_PROXY"); v && *v) {
    std::string_view list = v;
    while (!list.empty()) {
      auto comma = list.find(',');
      // Without a comma the length is npos, and substr then takes all that is left.
      auto item = list.substr(0, comma);
      if (!item.empty()) out.trusted_proxies.emplace_back(item);
      // The last item must empty the list explicitly: npos + 1 wraps to 0, so substr would return
      // the whole list again and the loop would never end.
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
  }
  // Several origins in one variable, separated by commas.
  if (const char* v = env("TAVELO_ALLOW_ORIGIN"); v && *v) {
    std::string_view list = v;
    while (!list.empty()) {
      auto comma = list.find(',');
      auto item = list.substr(0, comma);
      if (!item.empty()) out.allowed_origins.emplace_back(item);
      // Ends the loop after the last origin in the same way as for the proxies above.
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
  }

  // Starts at 1 because argv[0] is the program's name.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Help is only noted and parsing goes on, so a bad option after --help still makes the call
    // fail.
    if (arg == "--help" || arg == "-h") {
      out.help = true;
      continue;
    }
    // Flags are matched whole, before the code that looks for a value; otherwise "--demo --db X"
    // would take "--db" as the value of --demo. The form "--demo=1" does not match here and ends
    // in apply as an unknown option.
    if (arg == "--demo") {
      out.demo = true;
      continue;
    }
    if (arg == "--sms-console") {
      out.sms_console = true;
      continue;
    }
    // Also refuses options with a single dash, apart from -h, which was handled above.
    if (!arg.starts_with("--")) return fail(status::bad_request, fmt::format("unexpected argument '{}'", arg));
    arg.remove_prefix(2);
    std::string_view name = arg;
    std::string_view value;
    // Splits at the first equals sign, so the value may contain more of them: "--db=a=b" gives the
    // name "db" and the value "a=b".
    if (auto eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    } else if (i + 1 < argc) {
      // Takes the next argument as the value whatever it looks like, even if it starts with
      // dashes. The increment keeps the loop from reading it again as an option.
      value = argv[++i];
    } else {
      // Happens only for the last argument, when it has no equals sign. The name has not been
      // checked yet, so an unknown option in that place gets this message too.
      return fail(status::bad_request, fmt::format("option --{} needs a value", name));
    }
    // The error is passed on without a prefix, because its message already names the option as the
    // user typed it.
    if (auto applied = apply(name, value, out); !applied) return std::unexpected(applied.error());
  }
  return out;
}

// The defaults in this text are typed by hand and do not follow the values in options, so a
// changed default must be changed here as well. The same goes for the names, which have to match
// those that apply and parse_options accept.
std::string usage_text() {
  std::string text =
      "Usage: tavelo-server [OPTIONS]\n"
      "The Tavelo backend: HTTP JSON API on one address, data in SQLite or PostgreSQL.\n"
      "\n"
      "Options (each also read from the environment variable shown; the command line wins):\n"
      "  --listen HOST:PORT     address to serve on (TAVELO_LISTEN; default 127.0.0.1:8787; port 0 picks one)\n"
      "  --db URL               database: sqlite:PATH or postgresql://USER@HOST:PORT/DBNAME (TAVELO_DB;\n"
      "                         default sqlite:var/tavelo.db); a PostgreSQL password goes in PGPASSWORD\n"
      "  --demo                 seed demo users when the database is empty (TAVELO_DEMO=1)\n"
      "  --sms-outbox FILE      append each SMS as a JSON line {\"to\",\"text\"} to FILE instead of\n"
      "                         sending it (TAVELO_SMS_OUTBOX)\n"
      "  --sms-console          print each SMS, sign-in codes included, on this console\n"
      "                         (TAVELO_SMS_CONSOLE=1; implied by --demo). Without an SMS sender\n"
      "                         (--sms-outbox or this) the server refuses to start\n"
      "  --sms-provider-url URL send every SMS through a provider's REST endpoint: POST {\"to\",\"text\"}\n"
      "                         with an Idempotency-Key header; https only, plain http on loopback;\n"
      "                         wins over --sms-outbox and --sms-console (TAVELO_SMS_PROVIDER_URL)\n"
      "  --sms-provider-token-file FILE  the provider's bearer credential, read from FILE\n"
      "                         (TAVELO_SMS_PROVIDER_TOKEN_FILE, or the value in TAVELO_SMS_PROVIDER_TOKEN)\n"
      "  --sms-webhook-secret-file FILE  shared secret the provider sends in X-Tavelo-Webhook-Secret\n"
      "                         to POST /api/sms/inbound (replies: STOP, START); without it the\n"
      "                         webhook is off (TAVELO_SMS_WEBHOOK_SECRET_FILE or TAVELO_SMS_WEBHOOK_SECRET)\n"
      "  --blast-daily-cap N    text-blast messages an organiser may send in 24 hours; a blast past it\n"
      "                         is refused whole (TAVELO_BLAST_DAILY_CAP; default 20000)\n"
      "  --blast-workers N      threads delivering blast messages (TAVELO_BLAST_WORKERS; default 4)\n"
      "  --sms-rate N           blast messages per second from this server (TAVELO_SMS_RATE; default 100)\n"
      "  --sms-rate-per-organiser N  blast messages per second for one organiser\n"
      "                         (TAVELO_SMS_RATE_PER_ORGANISER; default 20)\n"
      "  --allow-origin ORIGIN  also allow this browser origin; repeatable (TAVELO_ALLOW_ORIGIN, comma\n"
      "                         separated); tavelo://localhost is always allowed\n"
      "  --ui DIR               also serve a built interface from DIR at / (TAVELO_UI)\n"
      "  --demo-scale N         seed the benchmark data set into an empty database: 100 events, N x 1,000\n"
      "                         attendees on one of them and N x 100,000 link views over a year (N = 100\n"
      "                         is the full set)\n"
      "  --uploads-dir DIR      folder for uploaded pictures, created when missing; instances that share a\n"
      "                         database must share it (TAVELO_UPLOADS_DIR; default: uploads beside an\n"
      "                         SQLite database, else var/uploads)\n"
      "  --releases-dir DIR     signed desktop releases (scripts/package.sh output) offered by the update\n"
      "                         feed; none without it (TAVELO_RELEASES_DIR)\n"
      "  --max-upload-bytes N   largest picture accepted, in bytes (TAVELO_MAX_UPLOAD_BYTES; default 5242880)\n"
      "  --public-url URL       base of the addresses of generated flyers and logos, uploaded pictures and\n"
      "                         upload addresses (TAVELO_PUBLIC_URL; default http://LISTEN)\n"
      "  --threads N            network threads (TAVELO_THREADS; default one per core)\n"
      "  --workers N            requests handled at once, each holding at most one database\n"
      "                         connection (TAVELO_WORKERS; default four per core, at least 8)\n"
      "  --max-connections N    open client connections at most; more wait in the listen queue\n"
      "                         (TAVELO_MAX_CONNECTIONS; default 4096, lowered to fit the descriptor limit)\n"
      "  --max-connections-per-address N  open connections one client address (an IPv6 /64) may hold;\n"
      "                         more are answered 503 and closed at once. Trusted proxies are not\n"
      "                         counted (TAVELO_MAX_CONNECTIONS_PER_ADDRESS; default 128)\n"
      "  --header-timeout SECONDS  time for a whole request header, from the connection's start or the\n"
      "                         request's first byte; more bytes do not extend it (TAVELO_HEADER_TIMEOUT;\n"
      "                         default 10)\n"
      "  --keep-alive-timeout SECONDS  an idle connection between requests is closed after this\n"
      "                         (TAVELO_KEEP_ALIVE_TIMEOUT; default 30)\n"
      "  --trust-proxy CIDR     believe X-Forwarded-For from peers in this block (a balancer), and leave\n"
      "                         them out of the per-address connection cap; repeatable\n"
      "                         (TAVELO_TRUST_PROXY, comma separated); default none\n"
      "  --prune-every SECONDS  how often expired codes, tokens and sessions are removed\n"
      "                         (TAVELO_PRUNE_EVERY; default 600)\n"
      "  --wallet-hold SECONDS  how long a sale's money stays pending after the later of the sale and its\n"
      "                         event's end (TAVELO_WALLET_HOLD; default 604800, 7 days)\n"
      "  --payout-step-ms MS    interval of the local payment service's steps: onboarding, payouts moving\n"
      "                         pending, in_transit, paid, and holds released (TAVELO_PAYOUT_STEP_MS;\n"
      "                         default 60000)\n"
      "  --payment-provider NAME  the card payment service that captures buyers' payments for orders\n"
      "                         (TAVELO_PAYMENT_PROVIDER): none (the default: orders that cost money are\n"
      "                         refused), local (this machine's test service, implied by --demo: it\n"
      "                         captures payments made with the test card token tok_local_test_card and\n"
      "                         declines any other; it moves no real money) or http (a hosted service)\n"
      "  --payment-provider-url URL  the hosted service's REST API for --payment-provider http: POST\n"
      "                         {url}/charges and {url}/refunds with an Idempotency-Key header; https only,\n"
      "                         plain http on loopback (TAVELO_PAYMENT_PROVIDER_URL)\n"
      "  --payment-provider-token-file FILE  the hosted service's bearer credential, read from FILE\n"
      "                         (TAVELO_PAYMENT_PROVIDER_TOKEN_FILE, or the value in TAVELO_PAYMENT_PROVIDER_TOKEN)\n"
      "  --payment-webhook-secret-file FILE  shared secret the payment service sends in\n"
      "                         X-Tavelo-Webhook-Secret to POST /api/payments/webhook (captures and\n"
      "                         failures); required with --payment-provider http, the webhook is off without\n"
      "                         it (TAVELO_PAYMENT_WEBHOOK_SECRET_FILE or TAVELO_PAYMENT_WEBHOOK_SECRET)\n"
      "  --order-payment-timeout SECONDS  how long a placed order holds its seats while it waits for its\n"
      "                         payment (TAVELO_ORDER_PAYMENT_TIMEOUT; default 900, 15 minutes)\n"
      "  --help                 show this text\n";
#ifdef TAVELO_SERVER_TEST_HOOKS
  // Added under the same macro that makes apply accept --test-clock, so the help shows the option
  // exactly in the builds that know it.
  text +=
      "\nTest builds only:\n"
      "  --test-clock FILE      add the milliseconds written in FILE to the clock (for expiry tests)\n";
#endif
  return text;
}

// Gives the folder for uploads: the configured one if set, else one derived from the database URL.
// It only builds the path and creates nothing.
std::string uploads_dir_of(const options& opts) {
  if (opts.uploads_dir) return *opts.uploads_dir;
  constexpr std::string_view sqlite_scheme = "sqlite:";
  if (std::string_view(opts.database_url).starts_with(sqlite_scheme)) {
    // The folder of the database file: "sqlite:var/tavelo.db" gives "var" and so "var/uploads". A
    // bare file name has an empty parent, which gives the relative path "uploads".
    auto folder = std::filesystem::path(opts.database_url.substr(sqlite_scheme.size())).parent_path();
    return (folder / "uploads").string();
  }
  // Other database URLs name no local folder to sit beside, so a fixed path relative to the
  // working directory is used.
  return "var/uploads";
}

}  // namespace tavelo::app
