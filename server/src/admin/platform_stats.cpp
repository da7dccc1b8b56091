/*
 * Answers two read-only requests of the console as JSON. platform_stats takes its totals from
 * platform_counts, one sum per name, and counts just the new users in the users table itself.
 * recent_activity gathers up to limit rows from each of three sources, sorts them by time and
 * keeps the first limit.
 */
#include "admin/platform_stats.hpp"

#include <algorithm>
#include <map>

#include "admin/audit_log.hpp"
#include "calendar/civil_time.hpp"

namespace tavelo::admin {
namespace {

constexpr std::int64_t week_ms = 7LL * 24 * 60 * 60 * 1000;

// Rows with the same name are added up, so one row per name comes back.
constexpr std::string_view counters_sql = "SELECT name, SUM(amount) FROM platform_counts GROUP BY name";
// A range of the users_recent index: one week of sign-ups, not the whole table.
constexpr std::string_view new_users_sql = "SELECT COUNT(*) FROM users WHERE created_at >= $1";
constexpr std::string_view newest_users_sql =
    "SELECT id, first_name, last_name, user_name, created_at FROM users ORDER BY created_at DESC, id DESC LIMIT $1";
constexpr std::string_view newest_events_sql =
    "SELECT e.id, e.name, u.first_name, u.last_name, u.user_name, e.created_at FROM events e"
    " JOIN users u ON u.id = e.owner_id WHERE e.deleted_at IS NULL ORDER BY e.created_at DESC, e.id DESC LIMIT $1";

// Joins the names that are present, then falls back to the handle, then to "Someone": an empty
// first name and "Lee" give "Lee"; no names and the handle "sam" give "@sam".
std::string display_name(const std::optional<std::string>& first, const std::optional<std::string>& last,
                         const std::optional<std::string>& handle) {
  std::string name = first.value_or("");
  if (last && !last->empty()) name += (name.empty() ? "" : " ") + *last;
  if (name.empty() && handle) name = "@" + *handle;
  return name.empty() ? "Someone" : name;
}

}  // namespace

result<nlohmann::json> platform_stats(store::connection& conn, std::int64_t now_ms) {
  if (auto snapshot = conn.begin_read(); !snapshot) return std::unexpected(snapshot.error());
  auto rows = conn.query(counters_sql);
  if (!rows) return std::unexpected(rows.error());
  // Looking up a name without a row yields 0, so a missing counter shows as zero rather than as an
  // error.
  std::map<std::string, std::int64_t> counts;
  for (const auto& r : rows->rows) counts[r.text(0)] = r.integer(1);
  // The seven days up to now_ms, not the calendar week.
  auto fresh = conn.query(new_users_sql, {now_ms - week_ms});
  if (!fresh) return std::unexpected(fresh.error());
  return nlohmann::json{
      {"users",
       {{"total", counts["users"]},
        {"active", counts["users_active"]},
        {"blocked", counts["users_blocked"]},
        {"verified", counts["users_verified"]},
        {"newThisWeek", fresh->first().integer(0)}}},
      {"events",
       {{"total", counts["events"]}, {"published", counts["events_published"]}, {"draft", counts["events_draft"]}}},
      {"posts", {{"total", counts["posts"]}}},
      {"rsvps", {{"total", counts["rsvps"]}}}};
}

result<nlohmann::json> recent_activity(store::connection& conn, std::int64_t limit) {
  if (auto snapshot = conn.begin_read(); !snapshot) return std::unexpected(snapshot.error());
  auto entries = audit_activity(conn, limit);
  if (!entries) return std::unexpected(entries.error());
  std::vector<nlohmann::json> all(entries->begin(), entries->end());

  // Each source is asked for the full limit, since the newest entries may all come from one of
  // them: with limit 10, up to 30 rows are merged to give 10.
  auto users = conn.query(newest_users_sql, {limit});
  if (!users) return std::unexpected(users.error());
  for (const auto& r : users->rows) {
    // The prefix keeps ids apart: user 7 and event 7 become user-7 and event-7. "at" holds the raw
    // milliseconds for the sort.
    all.push_back({{"id", "user-" + std::to_string(r.integer(0))},
                   {"type", "user_joined"},
                   {"title", display_name(r.optional_text(1), r.optional_text(2), r.optional_text(3))},
                   {"subtitle", "Joined Tavelo"},
                   {"createdAt", calendar::iso_utc(r.integer(4))},
                   {"at", r.integer(4)}});
  }
  auto events = conn.query(newest_events_sql, {limit});
  if (!events) return std::unexpected(events.error());
  for (const auto& r : events->rows) {
    all.push_back(
        {{"id", "event-" + std::to_string(r.integer(0))},
         {"type", "event_created"},
         {"title", r.text(1)},
         {"subtitle", "Created by " + display_name(r.optional_text(2), r.optional_text(3), r.optional_text(4))},
         {"createdAt", calendar::iso_utc(r.integer(5))},
         {"at", r.integer(5)}});
  }
  // Entries of the same time keep the order they were gathered in: administrative actions, users,
  // events. at() throws on a missing key, so the rows from audit_activity need an "at" as well.
  std::ranges::stable_sort(all, [](const nlohmann::json& a, const nlohmann::json& b) {
    return a.at("at").get<std::int64_t>() > b.at("at").get<std::int64_t>();
  });
  nlohmann::json out = nlohmann::json::array();
  for (auto& entry : all) {
    if (static_cast<std::int64_t>(out.size()) == limit) break;
    // The sort key is not part of the answer.
    entry.erase("at");
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace tavelo::admin
