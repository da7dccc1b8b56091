/*
 * Reads one user's notifications and marks them read, keeping a stored unread counter in step with
 * the rows. Listing and counting are single queries; the counter is read from its own table, so
 * the rows are not scanned for it. Both marking calls open a transaction, flip the rows first,
 * subtract from the counter exactly as many as were flipped, and then commit the two changes
 * together.
 */
#include "notifications/inbox.hpp"

#include <fmt/format.h>

#include "calendar/civil_time.hpp"

namespace tavelo::notifications {
namespace {

// The id breaks ties between rows with the same created_at, so their order stays fixed from one
// page to the next.
constexpr std::string_view page_sql =
    "SELECT id, type, title, body, is_read, created_at, subject_kind, subject_id FROM notifications"
    " WHERE user_id = $1 ORDER BY created_at DESC, id DESC LIMIT $2 OFFSET $3";
constexpr std::string_view unread_sql = "SELECT unread FROM notification_counts WHERE user_id = $1";
constexpr std::string_view owner_sql = "SELECT is_read FROM notifications WHERE id = $1 AND user_id = $2";
// The is_read = 0 condition makes the affected count mean "was unread until now"; without it a
// second mark would lower the counter again.
constexpr std::string_view mark_one_sql =
    "UPDATE notifications SET is_read = 1 WHERE id = $1 AND user_id = $2 AND is_read = 0";
constexpr std::string_view mark_all_sql = "UPDATE notifications SET is_read = 1 WHERE user_id = $1 AND is_read = 0";
// Never below zero: a counter row that predates some rows must not turn a mark into a failure.
constexpr std::string_view uncount_sql =
    "UPDATE notification_counts SET unread = CASE WHEN unread > $2 THEN unread - $2 ELSE 0 END WHERE user_id = $1";

result<void> uncount(store::connection& conn, std::int64_t user_id, std::int64_t n) {
  if (n == 0) return {};
  auto done = conn.query(uncount_sql, {user_id, n});
  if (!done) return std::unexpected(done.error());
  return {};
}

}  // namespace

result<nlohmann::json> list_page(store::connection& conn, std::int64_t user_id, std::int64_t page, std::int64_t limit) {
  // Pages count from 1: page 3 with a limit of 20 skips 40 rows. The caller must keep page at 1 or
  // more, or the offset turns negative.
  auto rows = conn.query(page_sql, {user_id, limit, (page - 1) * limit});
  if (!rows) return std::unexpected(rows.error());
  nlohmann::json items = nlohmann::json::array();
  for (const auto& r : rows->rows) {
    items.push_back({{"id", r.integer(0)},
                     {"type", r.text(1)},
                     {"title", r.text(2)},
                     {"body", r.text(3)},
                     {"read", r.integer(4) != 0},
                     {"createdAt", calendar::iso_utc(r.integer(5))},
                     {"link", {{"kind", r.text(6)}, {"id", r.integer(7)}}}});
  }
  return nlohmann::json{{"items", std::move(items)}, {"page", page}, {"limit", limit}};
}

result<std::int64_t> unread_count(store::connection& conn, std::int64_t user_id) {
  auto rows = conn.query(unread_sql, {user_id});
  if (!rows) return std::unexpected(rows.error());
  // A user without a counter row has no unread notifications on record.
  return rows->empty() ? 0 : rows->first().integer(0);
}

result<bool> mark_read(store::connection& conn, std::int64_t user_id, std::int64_t notification_id) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto marked = conn.query(mark_one_sql, {notification_id, user_id});
  if (!marked) return std::unexpected(marked.error());
  // No change has two causes, already read or not this user's, and the owner query tells them
  // apart. Nothing was written, so returning without a commit loses nothing.
  if (marked->affected == 0) {
    auto owned = conn.query(owner_sql, {notification_id, user_id});
    if (!owned) return std::unexpected(owned.error());
    if (owned->empty()) return fail(status::not_found, fmt::format("Notification {} not found", notification_id));
    return false;
  }
  if (auto counted = uncount(conn, user_id, 1); !counted) return std::unexpected(counted.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return true;
}

result<std::int64_t> mark_all_read(store::connection& conn, std::int64_t user_id) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto marked = conn.query(mark_all_sql, {user_id});
  if (!marked) return std::unexpected(marked.error());
  // If 7 rows were unread, 7 leave the counter; rows already read are not in this number.
  const auto n = static_cast<std::int64_t>(marked->affected);
  if (auto counted = uncount(conn, user_id, n); !counted) return std::unexpected(counted.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return n;
}

}  // namespace tavelo::notifications
