/*
 * Issues and checks one-time SMS codes, keeping all state in the otp_codes table so that the
 * limits are counted from stored rows. request_code counts recent rows under row locks, replaces
 * the number's pending code with a new salted hash, commits, and only then sends the plain code.
 * check_code runs in the caller's transaction under the same number lock, and either spends the
 * latest pending row or adds a wrong attempt to it. A row stays after it is spent or retired,
 * because the throttling still counts it.
 */
#include "auth/otp.hpp"

#include <fmt/format.h>

#include "core/secrets.hpp"

namespace tavelo::auth {
namespace {

constexpr std::int64_t second_ms = 1000;
constexpr std::int64_t minute_ms = 60 * second_ms;
constexpr std::int64_t hour_ms = 60 * minute_ms;
// Long enough to read an SMS and type six digits, short enough that a leaked code soon dies.
constexpr std::int64_t code_lifetime_ms = 5 * minute_ms;
// Per number: SMS costs money and annoys the owner of a number typed by someone else.
constexpr std::int64_t resend_interval_ms = 30 * second_ms;
constexpr std::int64_t max_codes_per_number_per_hour = 5;
// Per client address: stops one machine from spraying codes at many numbers; high enough for an
// office behind one NAT address.
constexpr std::int64_t max_codes_per_address_per_hour = 20;
// Six digits give a one-in-a-million guess; five tries keep a guess at 1 in 200,000 per code.
constexpr std::int64_t max_wrong_attempts = 5;
// Old code rows are kept a day for the hourly counts and then dropped.
constexpr std::int64_t code_row_retention_ms = 24 * hour_ms;

// Takes the key's row lock for the rest of the transaction (see the rate_keys table).
constexpr std::string_view lock_key_sql =
    "INSERT INTO rate_keys (rate_key, touched_at) VALUES ($1, $2)"
    " ON CONFLICT (rate_key) DO UPDATE SET touched_at = excluded.touched_at";
constexpr std::string_view count_recent_for_number_sql =
    "SELECT COUNT(*) FROM otp_codes WHERE phone_number = $1 AND created_at > $2";
constexpr std::string_view count_recent_for_address_sql =
    "SELECT COUNT(*) FROM otp_codes WHERE client_address = $1 AND created_at > $2";
// Retired rows keep their created_at, and the counting queries ignore consumed_at, so replacing a
// code does not give the number a fresh allowance.
constexpr std::string_view retire_pending_sql =
    "UPDATE otp_codes SET consumed_at = $2 WHERE phone_number = $1 AND consumed_at IS NULL";
constexpr std::string_view drop_old_sql = "DELETE FROM otp_codes WHERE phone_number = $1 AND created_at < $2";
constexpr std::string_view insert_code_sql =
    "INSERT INTO otp_codes (phone_number, code_hash, salt, client_address, created_at, expires_at)"
    " VALUES ($1, $2, $3, $4, $5, $6)";
// Expiry is not filtered here, so that check_code can tell an expired code from a missing one. The
// id settles the order of rows created in the same millisecond.
constexpr std::string_view latest_pending_sql =
    "SELECT id, code_hash, salt, expires_at, failed_attempts FROM otp_codes"
    " WHERE phone_number = $1 AND consumed_at IS NULL ORDER BY created_at DESC, id DESC LIMIT 1";
constexpr std::string_view count_wrong_sql = "UPDATE otp_codes SET failed_attempts = failed_attempts + 1 WHERE id = $1";
// The consumed_at condition lets only one request spend a row; a later one changes no rows.
constexpr std::string_view consume_sql = "UPDATE otp_codes SET consumed_at = $2 WHERE id = $1 AND consumed_at IS NULL";

// Keys are always locked number first, then address, so that two requests never wait on each other
// in a circle.
result<void> lock_key(store::connection& conn, std::string_view kind, const std::string& key, std::int64_t now) {
  // The kind prefix keeps phone and address keys apart in the shared rate_keys table.
  auto locked = conn.query(lock_key_sql, {fmt::format("{}:{}", kind, key), now});
  if (!locked) return std::unexpected(locked.error());
  return {};
}

result<std::int64_t> count(store::connection& conn, std::string_view sql, const std::string& key, std::int64_t since) {
  auto rows = conn.query(sql, {key, since});
  // COUNT(*) without grouping yields exactly one row, even when nothing matches, so an empty
  // result needs no check here.
  if (!rows) return std::unexpected(rows.error());
  return rows->first().integer(0);
}

}  // namespace

result<void> otp_service::request_code(store::connection& conn, const std::string& phone_number,
                                       const std::string& client_address) {
  const std::int64_t now = time_.now_ms();
  const std::string code = random_otp_code();
  {
    // Counting and inserting share one transaction, so the key locks last until the new row is
    // committed. Otherwise two simultaneous requests could both count the old rows and both pass a
    // limit.
    auto tx = store::transaction::begin(conn);
    if (!tx) return std::unexpected(tx.error());
    if (auto locked = lock_key(conn, "phone", phone_number, now); !locked) return std::unexpected(locked.error());
    if (auto locked = lock_key(conn, "address", client_address, now); !locked) return std::unexpected(locked.error());

    // The bound is exclusive: at now = 100000 only rows created after 70000 count, so a code
    // exactly 30 seconds old no longer blocks.
    auto last_interval = count(conn, count_recent_for_number_sql, phone_number, now - resend_interval_ms);
    if (!last_interval) return std::unexpected(last_interval.error());
    if (*last_interval > 0) {
      return fail(status::too_many_requests,
                  fmt::format("Too many requests: wait {} seconds before asking for another code",
                              resend_interval_ms / second_ms));
    }
    auto last_hour = count(conn, count_recent_for_number_sql, phone_number, now - hour_ms);
    if (!last_hour) return std::unexpected(last_hour.error());
    // The count excludes the code being requested: with 4 rows this request becomes the fifth,
    // with 5 it is refused.
    if (*last_hour >= max_codes_per_number_per_hour) {
      return fail(status::too_many_requests, fmt::format("Too many requests: at most {} codes per hour for this number",
                                                         max_codes_per_number_per_hour));
    }
    auto from_address = count(conn, count_recent_for_address_sql, client_address, now - hour_ms);
    if (!from_address) return std::unexpected(from_address.error());
    if (*from_address >= max_codes_per_address_per_hour) {
      return fail(status::too_many_requests, "Too many requests from this address: try again later");
    }

    const std::string salt = random_hex(16);
    // Order matters: retiring after the insert would also consume the new code.
    for (auto [sql, params] :
         {std::pair{retire_pending_sql, std::vector<store::value>{phone_number, now}},
          std::pair{drop_old_sql, std::vector<store::value>{phone_number, now - code_row_retention_ms}},
          std::pair{insert_code_sql, std::vector<store::value>{phone_number, salted_hash(code, salt), salt,
                                                               client_address, now, now + code_lifetime_ms}}}) {
      if (auto done = conn.query(sql, params); !done) return std::unexpected(done.error());
    }
    // Committing before the SMS releases the locks ahead of the provider call, and the code is
    // stored before it can reach the phone. When sending fails, the row remains and counts towards
    // the limits.
    if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  }
  if (auto sent = sms_.send(phone_number, fmt::format("Your Tavelo code is {}", code)); !sent) {
    fmt::print(stderr, "error: SMS provider failed: {}\n", describe(sent.error()));
    return fail(status::bad_gateway, "Could not send the code; try again later");
  }
  return {};
}

result<otp_service::code_check> otp_service::check_code(store::connection& conn, const std::string& phone_number,
                                                        const std::string& code) {
  const std::int64_t now = time_.now_ms();
  // A refusal is a successful result with accepted false, unlike a database error, so the caller
  // can still commit the wrong attempt.
  auto refused = [](std::string message) { return code_check{false, {status::bad_request, std::move(message), {}}}; };
  // Concurrent guesses for one number queue here; without the lock, several could read the same
  // failed_attempts and pass the limit together.
  if (auto locked = lock_key(conn, "phone", phone_number, now); !locked) return std::unexpected(locked.error());

  auto pending = conn.query(latest_pending_sql, {phone_number});
  if (!pending) return std::unexpected(pending.error());
  if (pending->empty()) return refused("No code is pending for this number: request a new code");
  const auto& r = pending->first();
  const std::int64_t id = r.integer(0);
  const std::int64_t wrong = r.integer(4);
  // Tested before the comparison, so after five wrong attempts even the right code is refused.
  if (wrong >= max_wrong_attempts) return refused("Too many wrong attempts: request a new code");
  if (r.integer(3) <= now) return refused("The code has expired: request a new code");

  const bool matches = digests_equal(salted_hash(code, r.text(2)), r.text(1));
  auto recorded = matches ? conn.query(consume_sql, {id, now}) : conn.query(count_wrong_sql, {id});
  if (!recorded) return std::unexpected(recorded.error());
  if (matches) {
    // Another request spent it first (possible where transactions do not serialise).
    if (recorded->affected != 1) return refused("The code was already used: request a new code");
    return code_check{true, {}};
  }
  // wrong was read before this attempt was added, hence the extra 1: a first mistake gives 5 - 0 -
  // 1 = 4 left, a fifth gives 0.
  const std::int64_t left = max_wrong_attempts - wrong - 1;
  if (left == 0) return refused("Invalid code: no attempts left, request a new code");
  return refused(fmt::format("Invalid code: {} {} left", left, left == 1 ? "attempt" : "attempts"));
}

}  // namespace tavelo::auth
