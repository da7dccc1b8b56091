#include "events/attendees.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "analytics/rollups.hpp"
#include "calendar/civil_time.hpp"
#include "requests/query_string.hpp"

namespace tavelo::events {
namespace {

#define TAVELO_ATTENDEE_ROWS                                                                             \
  "SELECT a.id, a.user_id, u.first_name, u.last_name, u.user_name, u.avatar_url, a.status, a.tags,"     \
  " a.created_at, a.checked_in_at FROM attendees a JOIN users u ON u.id = a.user_id WHERE a.event_id = $1"
#define TAVELO_ATTENDEE_COUNT "SELECT COUNT(*) FROM attendees a JOIN users u ON u.id = a.user_id WHERE a.event_id = $1"
// Names and user names, searched as one lower-case text; "\" escapes the pattern's wildcards.
#define TAVELO_ATTENDEE_MATCH(n)                                                                          \
  " AND lower(COALESCE(u.first_name, '') || ' ' || COALESCE(u.last_name, '') || ' ' ||"                  \
  " COALESCE(u.user_name, '')) LIKE $" #n " ESCAPE '\\'"
#define TAVELO_ATTENDEE_ORDER(limit, offset) " ORDER BY a.created_at DESC, a.id DESC LIMIT $" #limit " OFFSET $" #offset

constexpr std::string_view page_sql = TAVELO_ATTENDEE_ROWS TAVELO_ATTENDEE_ORDER(2, 3);
constexpr std::string_view page_status_sql = TAVELO_ATTENDEE_ROWS " AND a.status = $4" TAVELO_ATTENDEE_ORDER(2, 3);
constexpr std::string_view page_search_sql = TAVELO_ATTENDEE_ROWS TAVELO_ATTENDEE_MATCH(4) TAVELO_ATTENDEE_ORDER(2, 3);
constexpr std::string_view page_status_search_sql =
    TAVELO_ATTENDEE_ROWS " AND a.status = $4" TAVELO_ATTENDEE_MATCH(5) TAVELO_ATTENDEE_ORDER(2, 3);
constexpr std::string_view count_search_sql = TAVELO_ATTENDEE_COUNT TAVELO_ATTENDEE_MATCH(2);
constexpr std::string_view count_status_search_sql =
    TAVELO_ATTENDEE_COUNT " AND a.status = $2" TAVELO_ATTENDEE_MATCH(3);
constexpr std::string_view one_attendee_sql = TAVELO_ATTENDEE_ROWS " AND a.id = $2";
constexpr std::string_view attendee_of_user_sql = TAVELO_ATTENDEE_ROWS " AND a.user_id = $2";
#undef TAVELO_ATTENDEE_ROWS
#undef TAVELO_ATTENDEE_COUNT
#undef TAVELO_ATTENDEE_MATCH
#undef TAVELO_ATTENDEE_ORDER

constexpr std::string_view status_counts_sql = "SELECT status, attendees FROM attendee_status_counts WHERE event_id = $1";
constexpr std::string_view add_status_count_sql =
    "INSERT INTO attendee_status_counts (event_id, status, attendees) VALUES ($1, $2, $3)"
    " ON CONFLICT (event_id, status) DO UPDATE SET attendees = attendee_status_counts.attendees + excluded.attendees";
constexpr std::string_view insert_attendee_sql =
    "INSERT INTO attendees (event_id, user_id, status, tags, created_at) VALUES ($1, $2, $3, '[]', $4)"
    " ON CONFLICT (event_id, user_id) DO NOTHING RETURNING id";
constexpr std::string_view count_attendee_sql =
    "UPDATE events SET attendee_count = attendee_count + 1 WHERE id = $1";
constexpr std::string_view add_contact_sql =
    "INSERT INTO owner_contacts (owner_id, user_id, event_count, first_seen_at, last_seen_at)"
    " VALUES ($1, $2, 1, $3, $3) ON CONFLICT (owner_id, user_id) DO UPDATE SET"
    " event_count = owner_contacts.event_count + 1, last_seen_at = CASE WHEN excluded.last_seen_at >"
    " owner_contacts.last_seen_at THEN excluded.last_seen_at ELSE owner_contacts.last_seen_at END";
constexpr std::string_view check_in_sql =
    "UPDATE attendees SET status = 'checked_in', checked_in_at = $3 WHERE id = $1 AND status = $2";
constexpr std::string_view count_check_in_sql =
    "UPDATE events SET check_in_count = check_in_count + 1 WHERE id = $1";
constexpr std::string_view seen_contact_sql =
    "UPDATE owner_contacts SET last_seen_at = $3 WHERE owner_id = $1 AND user_id = $2 AND last_seen_at < $3";
constexpr std::string_view registered_sql = "SELECT 1 FROM attendees WHERE event_id = $1 AND user_id = $2";

nlohmann::json optional_text(const store::row& r, std::size_t i) {
  return r.is_null(i) ? nlohmann::json(nullptr) : nlohmann::json(r.text(i));
}

nlohmann::json attendee_json(const store::row& r) {
  nlohmann::json tags = nlohmann::json::parse(r.text(7), nullptr, false);
  if (!tags.is_array()) tags = nlohmann::json::array();
  auto checked_in = r.optional_integer(9);
  return {
      {"id", r.integer(0)},
      {"userId", r.integer(1)},
      {"firstName", optional_text(r, 2)},
      {"lastName", optional_text(r, 3)},
      {"userName", optional_text(r, 4)},
      {"avatar", r.is_null(5) ? nlohmann::json(nullptr) : nlohmann::json{{"url", r.text(5)}}},
      {"status", r.text(6)},
      {"tags", std::move(tags)},
      {"createdAt", calendar::iso_utc(r.integer(8))},
      {"checkedInAt", checked_in ? nlohmann::json(calendar::iso_utc(*checked_in)) : nlohmann::json(nullptr)},
  };
}

result<void> run(store::connection& conn, std::string_view sql, std::initializer_list<store::value> params) {
  auto done = conn.query(sql, params);
  if (!done) return std::unexpected(done.error());
  return {};
}

}  // namespace

result<nlohmann::json> attendee_page(store::connection& conn, std::int64_t event_id, const attendee_query& q) {
  auto counts = conn.query(status_counts_sql, {event_id});
  if (!counts) return std::unexpected(counts.error());
  std::int64_t all = 0;
  auto count_of = [&](std::string_view status) -> std::int64_t {
    for (const auto& r : counts->rows) {
      if (r.text(0) == status) return r.integer(1);
    }
    return 0;
  };
  for (const auto& r : counts->rows) all += r.integer(1);

  const std::int64_t offset = (q.page - 1) * q.limit;
  const bool by_status = !q.status.empty();
  const bool by_search = !q.search.empty();
  const std::string pattern = by_search ? requests::like_pattern(q.search) : std::string{};
  result<store::query_result> rows;
  std::int64_t total = by_status ? count_of(q.status) : all;
  if (!by_status && !by_search) {
    rows = conn.query(page_sql, {event_id, q.limit, offset});
  } else if (by_status && !by_search) {
    rows = conn.query(page_status_sql, {event_id, q.limit, offset, q.status});
  } else {
    rows = by_status ? conn.query(page_status_search_sql, {event_id, q.limit, offset, q.status, pattern})
                     : conn.query(page_search_sql, {event_id, q.limit, offset, pattern});
    auto matched = by_status ? conn.query(count_status_search_sql, {event_id, q.status, pattern})
                             : conn.query(count_search_sql, {event_id, pattern});
    if (!matched) return std::unexpected(matched.error());
    total = matched->first().integer(0);
  }
  if (!rows) return std::unexpected(rows.error());

  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rows->rows) list.push_back(attendee_json(r));
  const auto shown = static_cast<std::int64_t>(rows->rows.size());
  return nlohmann::json{
      {"attendees", std::move(list)},
      {"total", total},
      {"page", q.page},
      {"limit", q.limit},
      {"hasNext", offset + shown < total},
      {"statistics",
       {{"totalAttendees", all},
        {"signedUpAttendees", count_of("signed_up")},
        {"verifiedAttendees", count_of("verified")},
        {"checkedInAttendees", count_of("checked_in")},
        {"pendingAttendees", count_of("pending")}}},
  };
}

result<joined> join_event(store::connection& conn, std::int64_t event_id, std::int64_t user_id, bool waitlist,
                          std::int64_t now_ms) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto e = load_visible_event(conn, event_id, user_id);
  if (!e) return std::unexpected(e.error());

  auto existing = conn.query(attendee_of_user_sql, {event_id, user_id});
  if (!existing) return std::unexpected(existing.error());
  if (!existing->empty()) return joined{attendee_json(existing->first()), false};

  if (e->status == "cancelled" || e->status == "finished") {
    return fail(status::conflict, "This event no longer takes RSVPs");
  }
  if (!waitlist && e->max_capacity > 0 && e->attendee_count >= e->max_capacity) {
    return fail(status::conflict, "This event is full; ask to join the waitlist instead");
  }
  const std::string status = waitlist ? "requested" : "signed_up";
  auto inserted = conn.query(insert_attendee_sql, {event_id, user_id, status, now_ms});
  if (!inserted) return std::unexpected(inserted.error());
  if (inserted->empty()) return fail(status::conflict, "RSVP already recorded; try again");
  const std::int64_t attendee_id = inserted->first().integer(0);

  if (auto ok = run(conn, add_status_count_sql, {event_id, status, std::int64_t{1}}); !ok) return std::unexpected(ok.error());
  if (auto ok = run(conn, count_attendee_sql, {event_id}); !ok) return std::unexpected(ok.error());
  if (auto ok = run(conn, add_contact_sql, {e->owner_id, user_id, now_ms}); !ok) return std::unexpected(ok.error());
  if (auto ok = analytics::add_activity(conn, event_id, e->owner_id, now_ms, {.rsvps = 1}); !ok) {
    return std::unexpected(ok.error());
  }
  auto row = conn.query(one_attendee_sql, {event_id, attendee_id});
  if (!row) return std::unexpected(row.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return joined{attendee_json(row->first()), true};
}

result<nlohmann::json> check_in(store::connection& conn, std::int64_t event_id, std::int64_t owner_id,
                                std::int64_t attendee_id, std::int64_t now_ms) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto e = load_owned_event(conn, event_id, owner_id);
  if (!e) return std::unexpected(e.error());
  auto found = conn.query(one_attendee_sql, {event_id, attendee_id});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return fail(status::not_found, fmt::format("Attendee {} not found", attendee_id));
  const std::string old_status = found->first().text(6);
  if (old_status == "checked_in") return attendee_json(found->first());
  if (old_status == "rejected" || old_status == "cancelled_attendee") {
    return fail(status::conflict, fmt::format("A guest whose status is {} cannot be checked in", old_status));
  }
  auto changed = conn.query(check_in_sql, {attendee_id, old_status, now_ms});
  if (!changed) return std::unexpected(changed.error());
  if (changed->affected != 1) return fail(status::conflict, "The attendee changed meanwhile; try again");
  const std::int64_t user_id = found->first().integer(1);
  if (auto ok = run(conn, add_status_count_sql, {event_id, old_status, std::int64_t{-1}}); !ok) return std::unexpected(ok.error());
  if (auto ok = run(conn, add_status_count_sql, {event_id, std::string("checked_in"), std::int64_t{1}}); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = run(conn, count_check_in_sql, {event_id}); !ok) return std::unexpected(ok.error());
  if (auto ok = run(conn, seen_contact_sql, {owner_id, user_id, now_ms}); !ok) return std::unexpected(ok.error());
  if (auto ok = analytics::add_activity(conn, event_id, owner_id, now_ms, {.check_ins = 1}); !ok) {
    return std::unexpected(ok.error());
  }
  auto row = conn.query(one_attendee_sql, {event_id, attendee_id});
  if (!row) return std::unexpected(row.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return attendee_json(row->first());
}

result<bool> is_registered(store::connection& conn, std::int64_t event_id, std::int64_t user_id) {
  auto found = conn.query(registered_sql, {event_id, user_id});
  if (!found) return std::unexpected(found.error());
  return !found->empty();
}

}  // namespace tavelo::events
