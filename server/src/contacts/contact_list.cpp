#include "contacts/contact_list.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <utility>

#include "calendar/civil_time.hpp"
#include "requests/query_string.hpp"

namespace tavelo::contacts {
namespace {

// Both sources are paged in their own index order, attendees first, so a page never sorts the
// whole list. Without a search the totals come from the counters the list's triggers keep.
//
// A search has two ways in. A narrow one starts from the trigram indexes behind the
// *_contact_search relations and sorts the few rows they find: the first pattern is the one the
// index reads (no escape character, the same on both databases), the second the exact test, where
// "\" escapes the wildcards that the search contains. A broad one (more matches than
// exact_total_limit) would read and sort thousands of rows that way for every page, so it walks the
// list in its own order instead and tests each row with instr(), which no trigram index answers:
// with many matches about, a page is found after a short walk. CROSS JOIN keeps SQLite reading the
// index first: given the choice, it would look each of the list's rows up in the index instead.
#define TAVELO_ATTENDEE_COLUMNS                                                                 \
  "SELECT u.id, u.first_name, u.last_name, u.user_name, u.avatar_url, u.email, u.phone_number," \
  " c.event_count, c.last_seen_at, c.first_seen_at"
#define TAVELO_ATTENDEE_ORDER " ORDER BY c.last_seen_at DESC, c.user_id DESC LIMIT $2 OFFSET $3"
#define TAVELO_ATTENDEE_FOUND                                                                \
  " FROM user_contact_search s CROSS JOIN owner_contacts c JOIN users u ON u.id = c.user_id" \
  " WHERE c.owner_id = $1 AND c.user_id = s.rowid AND s.text LIKE $4 AND s.text LIKE $5 ESCAPE '\\'"
#define TAVELO_IMPORTED_COLUMNS "SELECT i.id, i.first_name, i.last_name, i.email, i.phone_number, i.created_at"
#define TAVELO_IMPORTED_ORDER " ORDER BY i.created_at DESC, i.id DESC LIMIT $2 OFFSET $3"
#define TAVELO_IMPORTED_FOUND                                      \
  " FROM imported_contact_search s CROSS JOIN imported_contacts i" \
  " WHERE i.id = s.rowid AND i.owner_id = $1 AND s.text LIKE $4 AND s.text LIKE $5 ESCAPE '\\'"

constexpr std::string_view totals_sql = "SELECT from_events, imported FROM contact_totals WHERE owner_id = $1";
constexpr std::string_view attendee_page_sql = TAVELO_ATTENDEE_COLUMNS
    " FROM owner_contacts c JOIN users u ON u.id = c.user_id WHERE c.owner_id = $1" TAVELO_ATTENDEE_ORDER;
constexpr std::string_view attendee_found_page_sql =
    TAVELO_ATTENDEE_COLUMNS TAVELO_ATTENDEE_FOUND TAVELO_ATTENDEE_ORDER;
constexpr std::string_view attendee_walked_page_sql = TAVELO_ATTENDEE_COLUMNS
    " FROM owner_contacts c JOIN users u ON u.id = c.user_id"
    " JOIN user_contact_search s ON s.rowid = c.user_id"
    " WHERE c.owner_id = $1 AND instr(s.text, $4) > 0" TAVELO_ATTENDEE_ORDER;
constexpr std::string_view imported_page_sql =
    TAVELO_IMPORTED_COLUMNS " FROM imported_contacts i WHERE i.owner_id = $1" TAVELO_IMPORTED_ORDER;
constexpr std::string_view imported_found_page_sql =
    TAVELO_IMPORTED_COLUMNS TAVELO_IMPORTED_FOUND TAVELO_IMPORTED_ORDER;
constexpr std::string_view imported_walked_page_sql = TAVELO_IMPORTED_COLUMNS
    " FROM imported_contacts i JOIN imported_contact_search s ON s.rowid = i.id"
    " WHERE i.owner_id = $1 AND instr(s.text, $4) > 0" TAVELO_IMPORTED_ORDER;
// Counts of a search, whole or stopped after $4 rows; $2 and $3 are the two patterns.
constexpr std::string_view attendee_found_count_sql =
    "SELECT COUNT(*) FROM user_contact_search s CROSS JOIN owner_contacts c"
    " WHERE c.owner_id = $1 AND c.user_id = s.rowid AND s.text LIKE $2 AND s.text LIKE $3 ESCAPE '\\'";
constexpr std::string_view attendee_found_capped_sql =
    "SELECT COUNT(*) FROM (SELECT 1 FROM user_contact_search s CROSS JOIN owner_contacts c WHERE c.owner_id = $1"
    " AND c.user_id = s.rowid AND s.text LIKE $2 AND s.text LIKE $3 ESCAPE '\\' LIMIT $4) found";
constexpr std::string_view imported_found_count_sql =
    "SELECT COUNT(*) FROM imported_contact_search s CROSS JOIN imported_contacts i"
    " WHERE i.id = s.rowid AND i.owner_id = $1 AND s.text LIKE $2 AND s.text LIKE $3 ESCAPE '\\'";
constexpr std::string_view imported_found_capped_sql =
    "SELECT COUNT(*) FROM (SELECT 1 FROM imported_contact_search s CROSS JOIN imported_contacts i"
    " WHERE i.id = s.rowid AND i.owner_id = $1 AND s.text LIKE $2 AND s.text LIKE $3 ESCAPE '\\' LIMIT $4) found";
#undef TAVELO_ATTENDEE_COLUMNS
#undef TAVELO_ATTENDEE_ORDER
#undef TAVELO_ATTENDEE_FOUND
#undef TAVELO_IMPORTED_COLUMNS
#undef TAVELO_IMPORTED_ORDER
#undef TAVELO_IMPORTED_FOUND

// A search counts each source exactly up to this many contacts (50 pages) and says "at least"
// beyond: counting every match of a broad search costs as much as reading them all, on every page.
constexpr std::int64_t exact_total_limit = 1000;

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

// How many contacts one source holds for the list, or, when a search stopped counting, at least.
struct source_count {
  std::int64_t found = 0;
  bool at_least = false;
};

// What a search is matched with: the two LIKE patterns and the folded text instr() looks for.
struct search_terms {
  std::string indexed;
  std::string exact;
  std::string needle;

  explicit search_terms(std::string_view search)
      : indexed(requests::index_pattern(search)), exact(requests::like_pattern(search)) {
    needle.reserve(search.size());
    for (char c : search) needle.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
};

result<std::pair<source_count, source_count>> list_totals(store::connection& conn, std::int64_t owner_id) {
  auto rows = conn.query(totals_sql, {owner_id});
  if (!rows) return std::unexpected(rows.error());
  if (rows->rows.empty()) return std::pair<source_count, source_count>{};
  return std::pair{source_count{rows->first().integer(0)}, source_count{rows->first().integer(1)}};
}

result<source_count> count_found(store::connection& conn, std::string_view capped_sql, std::int64_t owner_id,
                                 const search_terms& terms) {
  auto found = count(conn, capped_sql, {owner_id, terms.indexed, terms.exact, exact_total_limit + 1});
  if (!found) return std::unexpected(found.error());
  if (*found > exact_total_limit) return source_count{exact_total_limit, true};
  return source_count{*found};
}

result<std::pair<source_count, source_count>> search_totals(store::connection& conn, std::int64_t owner_id,
                                                            const search_terms& terms) {
  auto attendees = count_found(conn, attendee_found_capped_sql, owner_id, terms);
  if (!attendees) return std::unexpected(attendees.error());
  auto imported = count_found(conn, imported_found_capped_sql, owner_id, terms);
  if (!imported) return std::unexpected(imported.error());
  return std::pair{*attendees, *imported};
}

}  // namespace

result<std::int64_t> contact_count(store::connection& conn, std::int64_t owner_id, std::string_view search) {
  if (auto snapshot = conn.begin_read(); !snapshot) return std::unexpected(snapshot.error());
  if (search.empty()) {
    auto totals = list_totals(conn, owner_id);
    if (!totals) return std::unexpected(totals.error());
    return totals->first.found + totals->second.found;
  }
  const search_terms terms(search);
  auto attendees = count(conn, attendee_found_count_sql, {owner_id, terms.indexed, terms.exact});
  if (!attendees) return std::unexpected(attendees.error());
  auto imported = count(conn, imported_found_count_sql, {owner_id, terms.indexed, terms.exact});
  if (!imported) return std::unexpected(imported.error());
  return *attendees + *imported;
}

result<nlohmann::json> contact_page(store::connection& conn, std::int64_t owner_id, const contact_query& q) {
  const bool by_search = !q.search.empty();
  const search_terms terms(by_search ? q.search : std::string_view{});
  if (auto snapshot = conn.begin_read(); !snapshot) return std::unexpected(snapshot.error());
  auto totals = by_search ? search_totals(conn, owner_id, terms) : list_totals(conn, owner_id);
  if (!totals) return std::unexpected(totals.error());
  const auto [attendees, imported] = *totals;

  // One row past the page tells whether another page follows, whatever the counts know.
  const std::int64_t wanted = q.limit + 1;
  const std::int64_t offset = (q.page - 1) * q.limit;
  nlohmann::json list = nlohmann::json::array();
  // Where the contacts from events end: known from their count, except when a broad search
  // stopped counting them; then a page that runs past the end shows where it is.
  std::optional<std::int64_t> attendees_end = attendees.at_least ? std::nullopt : std::optional(attendees.found);
  if (!attendees_end || offset < *attendees_end) {
    auto rows = !by_search ? conn.query(attendee_page_sql, {owner_id, wanted, offset})
                : attendees.at_least
                    ? conn.query(attendee_walked_page_sql, {owner_id, wanted, offset, terms.needle})
                    : conn.query(attendee_found_page_sql, {owner_id, wanted, offset, terms.indexed, terms.exact});
    if (!rows) return std::unexpected(rows.error());
    for (const auto& r : rows->rows) list.push_back(attendee_json(r));
    const auto read = static_cast<std::int64_t>(rows->rows.size());
    if (!attendees_end && read > 0 && read < wanted) attendees_end = offset + read;
  }
  const auto room = wanted - static_cast<std::int64_t>(list.size());
  if (room > 0 && imported.found > 0) {
    if (!attendees_end) {
      // A page wholly past the contacts from events of a broad search: count them, once.
      auto counted = count(conn, attendee_found_count_sql, {owner_id, terms.indexed, terms.exact});
      if (!counted) return std::unexpected(counted.error());
      attendees_end = *counted;
    }
    const std::int64_t from = std::max<std::int64_t>(0, offset - *attendees_end);
    auto rows = !by_search ? conn.query(imported_page_sql, {owner_id, room, from})
                : imported.at_least
                    ? conn.query(imported_walked_page_sql, {owner_id, room, from, terms.needle})
                    : conn.query(imported_found_page_sql, {owner_id, room, from, terms.indexed, terms.exact});
    if (!rows) return std::unexpected(rows.error());
    for (const auto& r : rows->rows) list.push_back(imported_json(r));
  }
  const bool has_next = static_cast<std::int64_t>(list.size()) > q.limit;
  if (has_next) list.erase(list.end() - 1);
  const auto shown = static_cast<std::int64_t>(list.size());
  const bool at_least = attendees.at_least || imported.at_least;
  // A count that stopped is a floor, and never below what the pages have already shown.
  std::int64_t total = attendees.found + imported.found;
  if (at_least) total = std::max(total, offset + shown + (has_next ? 1 : 0));
  return nlohmann::json{{"contacts", std::move(list)},
                        {"total", total},
                        {"totalIsLowerBound", at_least},
                        {"page", q.page},
                        {"limit", q.limit},
                        {"hasNext", has_next}};
}

}  // namespace tavelo::contacts
