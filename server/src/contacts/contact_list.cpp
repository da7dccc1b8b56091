#include "contacts/contact_list.hpp"

#include <algorithm>
#include <cctype>

#include "calendar/civil_time.hpp"
#include "requests/query_string.hpp"

namespace tavelo::contacts {
namespace {

// Both sources are paged in their own index order, attendees first, so a page never sorts the
// whole list. A search starts from the trigram indexes behind the *_contact_search relations: the
// first pattern is the one the index reads (no escape character, the same on both databases), the
// second the exact test, where "\" escapes the wildcards that the search contains.
#define TAVELO_ATTENDEE_COLUMNS                                                                 \
  "SELECT u.id, u.first_name, u.last_name, u.user_name, u.avatar_url, u.email, u.phone_number," \
  " c.event_count, c.last_seen_at, c.first_seen_at"
#define TAVELO_ATTENDEE_ORDER " ORDER BY c.last_seen_at DESC, c.user_id DESC LIMIT $2 OFFSET $3"
#define TAVELO_ATTENDEE_SEARCH                                                                     \
  " FROM user_contact_search s JOIN owner_contacts c ON c.owner_id = $1 AND c.user_id = s.user_id" \
  " JOIN users u ON u.id = c.user_id WHERE s.text LIKE $4 AND s.text LIKE $5 ESCAPE '\\'"
#define TAVELO_IMPORTED_COLUMNS "SELECT i.id, i.first_name, i.last_name, i.email, i.phone_number, i.created_at"
#define TAVELO_IMPORTED_ORDER " ORDER BY i.created_at DESC, i.id DESC LIMIT $2 OFFSET $3"
#define TAVELO_IMPORTED_SEARCH                                                      \
  " FROM imported_contact_search s JOIN imported_contacts i ON i.id = s.contact_id" \
  " WHERE i.owner_id = $1 AND s.text LIKE $4 AND s.text LIKE $5 ESCAPE '\\'"

constexpr std::string_view attendee_page_sql = TAVELO_ATTENDEE_COLUMNS
    " FROM owner_contacts c JOIN users u ON u.id = c.user_id WHERE c.owner_id = $1" TAVELO_ATTENDEE_ORDER;
constexpr std::string_view attendee_search_page_sql =
    TAVELO_ATTENDEE_COLUMNS TAVELO_ATTENDEE_SEARCH TAVELO_ATTENDEE_ORDER;
constexpr std::string_view attendee_count_sql = "SELECT COUNT(*) FROM owner_contacts c WHERE c.owner_id = $1";
constexpr std::string_view attendee_search_count_sql =
    "SELECT COUNT(*) FROM user_contact_search s JOIN owner_contacts c ON c.owner_id = $1 AND c.user_id = s.user_id"
    " WHERE s.text LIKE $2 AND s.text LIKE $3 ESCAPE '\\'";
constexpr std::string_view imported_page_sql =
    TAVELO_IMPORTED_COLUMNS " FROM imported_contacts i WHERE i.owner_id = $1" TAVELO_IMPORTED_ORDER;
constexpr std::string_view imported_search_page_sql =
    TAVELO_IMPORTED_COLUMNS TAVELO_IMPORTED_SEARCH TAVELO_IMPORTED_ORDER;
constexpr std::string_view imported_count_sql = "SELECT COUNT(*) FROM imported_contacts i WHERE i.owner_id = $1";
constexpr std::string_view imported_search_count_sql =
    "SELECT COUNT(*) FROM imported_contact_search s JOIN imported_contacts i ON i.id = s.contact_id"
    " WHERE i.owner_id = $1 AND s.text LIKE $2 AND s.text LIKE $3 ESCAPE '\\'";
#undef TAVELO_ATTENDEE_COLUMNS
#undef TAVELO_ATTENDEE_ORDER
#undef TAVELO_ATTENDEE_SEARCH
#undef TAVELO_IMPORTED_COLUMNS
#undef TAVELO_IMPORTED_ORDER
#undef TAVELO_IMPORTED_SEARCH

nlohmann::json or_null(const store::row& r, std::size_t i) {
  return r.is_null(i) ? nlohmann::json(nullptr) : nlohmann::json(r.text(i));
}

nlohmann::json attendee_json(const store::row& r) {
  return {{"id", r.integer(0)},
          {"source", "events"},
          {"firstName", or_null(r, 1)},
          {"lastName", or_null(r, 2)},
          {"userName", or_null(r, 3)},
          {"avatar", r.is_null(4) ? nlohmann::json(nullptr) : nlohmann::json{{"url", r.text(4)}}},
          {"email", or_null(r, 5)},
          {"phoneNumber", or_null(r, 6)},
          {"eventCount", r.integer(7)},
          {"lastSeenAt", calendar::iso_utc(r.integer(8))},
          {"createdAt", calendar::iso_utc(r.integer(9))}};
}

// An imported contact has not been seen at any event yet.
nlohmann::json imported_json(const store::row& r) {
  return {{"id", r.integer(0)},
          {"source", "imported"},
          {"firstName", or_null(r, 1)},
          {"lastName", or_null(r, 2)},
          {"userName", nullptr},
          {"avatar", nullptr},
          {"email", or_null(r, 3)},
          {"phoneNumber", or_null(r, 4)},
          {"eventCount", 0},
          {"lastSeenAt", nullptr},
          {"createdAt", calendar::iso_utc(r.integer(5))}};
}

result<std::int64_t> count(store::connection& conn, std::string_view sql, std::initializer_list<store::value> params) {
  auto rows = conn.query(sql, params);
  if (!rows) return std::unexpected(rows.error());
  return rows->first().integer(0);
}

}  // namespace

result<nlohmann::json> contact_page(store::connection& conn, std::int64_t owner_id, const contact_query& q) {
  const bool by_search = !q.search.empty();
  const std::string indexed = by_search ? requests::index_pattern(q.search) : std::string{};
  const std::string exact = by_search ? requests::like_pattern(q.search) : std::string{};
  if (auto snapshot = conn.begin_read(); !snapshot) return std::unexpected(snapshot.error());

  auto attendees = by_search ? count(conn, attendee_search_count_sql, {owner_id, indexed, exact})
                             : count(conn, attendee_count_sql, {owner_id});
  if (!attendees) return std::unexpected(attendees.error());
  auto imported = by_search ? count(conn, imported_search_count_sql, {owner_id, indexed, exact})
                            : count(conn, imported_count_sql, {owner_id});
  if (!imported) return std::unexpected(imported.error());

  nlohmann::json list = nlohmann::json::array();
  const std::int64_t offset = (q.page - 1) * q.limit;
  if (offset < *attendees) {
    auto rows = by_search ? conn.query(attendee_search_page_sql, {owner_id, q.limit, offset, indexed, exact})
                          : conn.query(attendee_page_sql, {owner_id, q.limit, offset});
    if (!rows) return std::unexpected(rows.error());
    for (const auto& r : rows->rows) list.push_back(attendee_json(r));
  }
  const auto room = q.limit - static_cast<std::int64_t>(list.size());
  if (room > 0 && *imported > 0) {
    const std::int64_t imported_offset = std::max<std::int64_t>(0, offset - *attendees);
    auto rows = by_search ? conn.query(imported_search_page_sql, {owner_id, room, imported_offset, indexed, exact})
                          : conn.query(imported_page_sql, {owner_id, room, imported_offset});
    if (!rows) return std::unexpected(rows.error());
    for (const auto& r : rows->rows) list.push_back(imported_json(r));
  }
  const std::int64_t total = *attendees + *imported;
  const auto shown = static_cast<std::int64_t>(list.size());
  return nlohmann::json{{"contacts", std::move(list)},
                        {"total", total},
                        {"page", q.page},
                        {"limit", q.limit},
                        {"hasNext", offset + shown < total}};
}

}  // namespace tavelo::contacts
