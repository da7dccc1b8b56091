/*
 * Stores administrators' actions in admin_audit and reads them back as JSON, either as a numbered
 * page or as a short activity list. The states before and after a change are saved as JSON text
 * and parsed again for the page. Both readers share one SELECT and pick columns by position, so
 * its column list and their indexes must change together. record opens no transaction itself:
 * inside one the caller has begun, the entry commits or rolls back with the change it describes.
 */
#include "admin/audit_log.hpp"

#include "calendar/civil_time.hpp"

namespace tavelo::admin {
namespace {

constexpr std::string_view insert_entry_sql =
    "INSERT INTO admin_audit (actor_id, action, target_type, target_id, before_state, after_state, summary,"
    " created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)";
constexpr std::string_view count_entries_sql = "SELECT COUNT(*) FROM admin_audit";
// The left join keeps entries whose actor has no users row. Ordering by id as well settles equal
// timestamps, so neighbouring pages do not repeat or miss entries.
constexpr std::string_view page_entries_sql =
    "SELECT a.id, a.actor_id, a.action, a.target_type, a.target_id, a.before_state, a.after_state, a.summary,"
    " a.created_at, u.first_name, u.last_name, u.user_name FROM admin_audit a LEFT JOIN users u ON u.id = a.actor_id"
    " ORDER BY a.created_at DESC, a.id DESC LIMIT $1 OFFSET $2";

// "Ann" and "Lee" give "Ann Lee"; a last name alone gets no leading space. With neither, user_name
// is used, and the fixed text if that is null.
std::string actor_name(const store::row& r) {
  std::string name = r.optional_text(9).value_or("");
  if (auto last = r.optional_text(10); last && !last->empty()) name += (name.empty() ? "" : " ") + *last;
  if (name.empty()) name = r.optional_text(11).value_or("An administrator");
  return name;
}

// Passing false turns parse exceptions off, so one unreadable state shows as null instead of
// failing the whole page.
nlohmann::json parsed_or_null(const std::string& text) {
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_discarded() ? nlohmann::json(nullptr) : parsed;
}

}  // namespace

result<void> record(store::connection& conn, const audit_entry& entry, std::int64_t now_ms) {
  auto done = conn.query(insert_entry_sql, {entry.actor_id, entry.action, entry.target_type, entry.target_id,
                                            entry.before.dump(), entry.after.dump(), entry.summary, now_ms});
  if (!done) return std::unexpected(done.error());
  return {};
}

result<nlohmann::json> audit_page(store::connection& conn, std::int64_t page, std::int64_t limit) {
  // Both queries should see one state; an entry added between them could make total and hasNext
  // disagree with the list.
  if (auto snapshot = conn.begin_read(); !snapshot) return std::unexpected(snapshot.error());
  auto total = conn.query(count_entries_sql);
  if (!total) return std::unexpected(total.error());
  const std::int64_t offset = (page - 1) * limit;
  auto rows = conn.query(page_entries_sql, {limit, offset});
  if (!rows) return std::unexpected(rows.error());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rows->rows) {
    list.push_back(
        {{"id", r.integer(0)},
         {"actor",
          {{"id", r.optional_integer(1) ? nlohmann::json(*r.optional_integer(1)) : nullptr}, {"name", actor_name(r)}}},
         {"action", r.text(2)},
         {"targetType", r.text(3)},
         {"targetId", r.integer(4)},
         {"before", parsed_or_null(r.text(5))},
         {"after", parsed_or_null(r.text(6))},
         {"summary", r.text(7)},
         {"createdAt", calendar::iso_utc(r.integer(8))}});
  }
  const std::int64_t count = total->first().integer(0);
  // Must be taken before list is moved into the answer. With 45 entries and limit 20, page 2 gives
  // 20 + 20 < 45, so there is more; page 3 gives 40 + 5, so there is not.
  const auto shown = static_cast<std::int64_t>(list.size());
  return nlohmann::json{{"entries", std::move(list)},
                        {"total", count},
                        {"page", page},
                        {"limit", limit},
                        {"hasNext", offset + shown < count}};
}

// A single query for the newest entries, so it needs no count and opens no snapshot.
result<nlohmann::json> audit_activity(store::connection& conn, std::int64_t limit) {
  auto rows = conn.query(page_entries_sql, {limit, std::int64_t{0}});
  if (!rows) return std::unexpected(rows.error());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rows->rows) {
    list.push_back({{"id", "audit-" + std::to_string(r.integer(0))},
                    {"type", r.text(2)},
                    {"title", r.text(7)},
                    {"subtitle", "by " + actor_name(r)},
                    {"createdAt", calendar::iso_utc(r.integer(8))},
                    {"at", r.integer(8)}});
  }
  return list;
}

}  // namespace tavelo::admin
