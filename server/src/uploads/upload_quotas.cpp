#include "uploads/upload_quotas.hpp"

#include <fmt/format.h>

#include "core/retry_time.hpp"
#include "uploads/upload_rules.hpp"

namespace tavelo::uploads {
namespace {

constexpr std::int64_t hour_ms = 60 * minute_ms;
// Four pictures a post, twice over: a post's pictures sent side by side with room to retry each.
constexpr std::int64_t max_open_tickets = 8;
// Bytes sent and not confirmed sit on the server's disk until pruning takes them (an hour or
// more), and refused ones cost a decode each. The app confirms right after sending, so a person
// rarely leaves any; six pictures of the largest size allowed is room to spare, and the most one
// user can make the server hold.
constexpr std::int64_t unconfirmed_full_size_pictures_per_hour = 6;
constexpr std::int64_t unconfirmed_window_ms = hour_ms;

constexpr std::string_view lock_owner_sql =
    "INSERT INTO rate_keys (rate_key, touched_at) VALUES ($1, $2)"
    " ON CONFLICT (rate_key) DO UPDATE SET touched_at = excluded.touched_at";
// Every open row was created within an address's lifetime and the grace after it, which keeps the
// count to the owner's recent rows. $3 is the grace, $4 the time now.
constexpr std::string_view open_tickets_sql =
    "SELECT COUNT(*), MIN(CASE WHEN state = 'pending' THEN expires_at ELSE expires_at + $3 END) FROM uploads"
    " WHERE owner_id = $1 AND created_at > $2 AND ((state = 'pending' AND expires_at > $4)"
    " OR (state IN ('received', 'checking') AND expires_at + $3 > $4))";
constexpr std::string_view unconfirmed_bytes_sql =
    "SELECT created_at, byte_count FROM uploads WHERE owner_id = $1 AND created_at > $2"
    " AND byte_count IS NOT NULL AND state IN ('received', 'checking', 'rejected') ORDER BY created_at";

std::string megabytes(std::int64_t bytes) { return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6); }

}  // namespace

result<void> lock_owner_quota(store::connection& conn, std::int64_t owner_id, std::int64_t now_ms) {
  auto locked = conn.query(lock_owner_sql, {fmt::format("uploads:{}", owner_id), now_ms});
  if (!locked) return std::unexpected(locked.error());
  return {};
}

result<void> check_open_tickets(store::connection& conn, std::int64_t owner_id, std::int64_t now_ms) {
  auto open = conn.query(open_tickets_sql,
                         {owner_id, now_ms - upload_address_lifetime_ms - confirm_grace_ms, confirm_grace_ms, now_ms});
  if (!open) return std::unexpected(open.error());
  const auto& row = open->first();
  if (row.integer(0) < max_open_tickets) return {};
  const std::int64_t first_closes = row.is_null(1) ? now_ms + upload_address_lifetime_ms : row.integer(1);
  return fail(status::too_many_requests,
              fmt::format("Too many uploads in progress: at most {} may wait to be sent and confirmed at once. "
                          "Confirm the pictures already sent, or {}",
                          max_open_tickets, try_again_in(first_closes - now_ms)));
}

result<void> check_unconfirmed_bytes(store::connection& conn, std::int64_t owner_id, std::int64_t now_ms,
                                     std::int64_t incoming, std::int64_t max_picture_bytes) {
  const std::int64_t cap = unconfirmed_full_size_pictures_per_hour * max_picture_bytes;
  auto rows = conn.query(unconfirmed_bytes_sql, {owner_id, now_ms - unconfirmed_window_ms});
  if (!rows) return std::unexpected(rows.error());
  std::int64_t held = 0;
  for (const auto& r : rows->rows) held += r.integer(1);
  if (held + incoming <= cap) return {};
  // The oldest leave the hour first; room comes when enough of them have.
  std::int64_t room_at = now_ms + unconfirmed_window_ms;
  std::int64_t left = held;
  for (const auto& r : rows->rows) {
    left -= r.integer(1);
    if (left + incoming <= cap) {
      room_at = r.integer(0) + unconfirmed_window_ms;
      break;
    }
  }
  return fail(status::too_many_requests,
              fmt::format("Too many pictures sent without being confirmed: {} in the last hour, and at most {} may "
                          "wait. Confirm the pictures already sent, or {}",
                          megabytes(held), megabytes(cap), try_again_in(room_at - now_ms)));
}

}  // namespace tavelo::uploads
