/*
 * Reads an event's guest list in pages and changes it through joining and check-in. Each change
 * runs in one transaction that moves the attendee row together with the event's own counts, the
 * per-status counters, the owner's contact record and the activity figures. Pages take their
 * statistics from those counters instead of counting rows, so a status change that skips them
 * would make the totals wrong. Both writers answer a repeated request with the row already stored,
 * and let conditions inside the SQL decide between requests that run at the same time.
 */
#include "events/attendees.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "analytics/rollups.hpp"
#include "calendar/civil_time.hpp"
#include "events/event_access.hpp"
#include "notifications/notices.hpp"
#include "requests/query_string.hpp"

namespace tavelo::events {
namespace {

// The order matters: attendee_json reads these columns by position, 0 to 9, and check_in reads 1
// and 6 directly. A new column belongs at the end.
#define TAVELO_ATTENDEE_COLUMNS                                                                     \
  "SELECT a.id, a.user_id, u.first_name, u.last_name, u.user_name, u.avatar_url, a.status, a.tags," \
  " a.created_at, a.checked_in_at"
// Tying rows to the event in $1 means an attendee id from another event finds nothing in
// one_attendee_sql.
#define TAVELO_ATTENDEE_ROWS \
  TAVELO_ATTENDEE_COLUMNS " FROM attendees a JOIN users u ON u.id = a.user_id WHERE a.event_id = $1"
// A search starts from the users whose text matches, through the trigram index behind user_search,
// and keeps those who joined this event. The first pattern is the one the index reads (no escape
// character, so it means the same on both databases); the second is the exact test, where "\"
// escapes the wildcards that the searched text contains.
#define TAVELO_SEARCH_FROM " FROM user_search s JOIN attendees a ON a.event_id = $1 AND a.user_id = s.user_id"
// The arguments are placeholder numbers turned into text, so (4, 5) gives LIKE $4 and LIKE $5.
// They must match the position of the patterns in the caller's parameter list.
#define TAVELO_SEARCH_WHERE(indexed, exact) " WHERE s.name LIKE $" #indexed " AND s.name LIKE $" #exact " ESCAPE '\\'"
#define TAVELO_ATTENDEE_MATCHES \
  TAVELO_ATTENDEE_COLUMNS TAVELO_SEARCH_FROM " JOIN users u ON u.id = a.user_id" TAVELO_SEARCH_WHERE(4, 5)
// The id breaks ties between guests who joined in the same millisecond; without it their order
// could differ between two pages, repeating one guest and skipping another.
#define TAVELO_ATTENDEE_ORDER(limit, offset) " ORDER BY a.created_at DESC, a.id DESC LIMIT $" #limit " OFFSET $" #offset

// Parameters are the event, limit and offset, then what the filter adds: the status as $4 alone,
// the two patterns as $4 and $5, or the patterns and then the status as $6. attendee_page binds
// them in this order.
constexpr std::string_view page_sql = TAVELO_ATTENDEE_ROWS TAVELO_ATTENDEE_ORDER(2, 3);
constexpr std::string_view page_status_sql = TAVELO_ATTENDEE_ROWS " AND a.status = $4" TAVELO_ATTENDEE_ORDER(2, 3);
constexpr std::string_view page_search_sql = TAVELO_ATTENDEE_MATCHES TAVELO_ATTENDEE_ORDER(2, 3);
constexpr std::string_view page_status_search_sql =
    TAVELO_ATTENDEE_MATCHES " AND a.status = $6" TAVELO_ATTENDEE_ORDER(2, 3);
// With no limit or offset to bind, the patterns move down to $2 and $3 and the status to $4.
constexpr std::string_view count_search_sql = "SELECT COUNT(*)" TAVELO_SEARCH_FROM TAVELO_SEARCH_WHERE(2, 3);
constexpr std::string_view count_status_search_sql =
    "SELECT COUNT(*)" TAVELO_SEARCH_FROM TAVELO_SEARCH_WHERE(2, 3) " AND a.status = $4";
constexpr std::string_view one_attendee_sql = TAVELO_ATTENDEE_ROWS " AND a.id = $2";
constexpr std::string_view attendee_of_user_sql = TAVELO_ATTENDEE_ROWS " AND a.user_id = $2";
#undef TAVELO_ATTENDEE_COLUMNS
#undef TAVELO_ATTENDEE_ROWS
#undef TAVELO_SEARCH_FROM
#undef TAVELO_SEARCH_WHERE
#undef TAVELO_ATTENDEE_MATCHES
#undef TAVELO_ATTENDEE_ORDER

// A status that has no row here stands for zero guests.
constexpr std::string_view status_counts_sql =
    "SELECT status, attendees FROM attendee_status_counts WHERE event_id = $1";
// $3 is a change, not a new total: joining passes 1, and check-in passes -1 for the status left
// and 1 for the one entered. The first change for a status creates its row.
constexpr std::string_view add_status_count_sql =
    "INSERT INTO attendee_status_counts (event_id, status, attendees) VALUES ($1, $2, $3)"
    " ON CONFLICT (event_id, status) DO UPDATE SET attendees = attendee_status_counts.attendees + excluded.attendees";
// RETURNING gives no row when the person already has one for this event, which is how join_event
// notices a simultaneous duplicate.
constexpr std::string_view insert_attendee_sql =
    "INSERT INTO attendees (event_id, user_id, status, tags, created_at) VALUES ($1, $2, $3, '[]', $4)"
    " ON CONFLICT (event_id, user_id) DO NOTHING RETURNING id";
// A seat is taken by this one statement, so that concurrent RSVPs (on any server instance) cannot
// all read the last free seat: the row lock orders them and the bound is tested on the newest count.
// The same statement refuses an event that stopped taking RSVPs meanwhile.
constexpr std::string_view take_seat_sql =
    "UPDATE events SET attendee_count = attendee_count + 1 WHERE id = $1"
    " AND status NOT IN ('cancelled', 'finished') AND (max_capacity <= 0 OR attendee_count < max_capacity)";
// A waitlist request takes no seat but is counted among the event's attendees.
constexpr std::string_view join_waitlist_sql =
    "UPDATE events SET attendee_count = attendee_count + 1 WHERE id = $1 AND status NOT IN ('cancelled', 'finished')";
// A known contact keeps first_seen_at, and last_seen_at moves only forward: with 500 stored, an
// RSVP stamped 400 leaves 500.
constexpr std::string_view add_contact_sql =
    "INSERT INTO owner_contacts (owner_id, user_id, event_count, first_seen_at, last_seen_at)"
    " VALUES ($1, $2, 1, $3, $3) ON CONFLICT (owner_id, user_id) DO UPDATE SET"
    " event_count = owner_contacts.event_count + 1, last_seen_at = CASE WHEN excluded.last_seen_at >"
    " owner_contacts.last_seen_at THEN excluded.last_seen_at ELSE owner_contacts.last_seen_at END";
// Naming the expected old status makes this a compare-and-set: it affects no row if the status has
// changed since it was read.
constexpr std::string_view check_in_sql =
    "UPDATE attendees SET status = 'checked_in', checked_in_at = $3 WHERE id = $1 AND status = $2";
constexpr std::string_view count_check_in_sql = "UPDATE events SET check_in_count = check_in_count + 1 WHERE id = $1";
// The last condition keeps a late request from moving the time backwards.
constexpr std::string_view seen_contact_sql =
    "UPDATE owner_contacts SET last_seen_at = $3 WHERE owner_id = $1 AND user_id = $2 AND last_seen_at < $3";
constexpr std::string_view registered_sql = "SELECT 1 FROM attendees WHERE event_id = $1 AND user_id = $2";

nlohmann::json optional_text(const store::row& r, std::size_t i) {
  return r.is_null(i) ? nlohmann::json(nullptr) : nlohmann::json(r.text(i));
}

// Expects a row selected with the shared attendee columns.
nlohmann::json attendee_json(const store::row& r) {
  // The false argument turns off exceptions, so unreadable tags yield a value that is not an array
  // and the guest is shown with an empty list instead of failing the whole page.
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

// For statements whose row count does not matter: one that matches nothing still succeeds. Where
// zero affected rows means a refusal, the callers use conn.query and look at affected themselves.
result<void> run(store::connection& conn, std::string_view sql, std::initializer_list<store::value> params) {
  auto done = conn.query(sql, params);
  if (!done) return std::unexpected(done.error());
  return {};
}

}  // namespace

// Loads the counters first because the statistics need them whatever the filter; access to the
// event is not checked here.
result<nlohmann::json> attendee_page(store::connection& conn, std::int64_t event_id, const attendee_query& q) {
  auto counts = conn.query(status_counts_sql, {event_id});
  if (!counts) return std::unexpected(counts.error());
  std::int64_t all = 0;
  // An unknown or unused status gives 0, so filtering by it reports a total of 0.
  auto count_of = [&](std::string_view status) -> std::int64_t {
    for (const auto& r : counts->rows) {
      if (r.text(0) == status) return r.integer(1);
    }
    return 0;
  };
  for (const auto& r : counts->rows) all += r.integer(1);

  // Pages count from 1: page 3 with a limit of 30 skips 60 rows. A page below 1 would make the
  // offset negative.
  const std::int64_t offset = (q.page - 1) * q.limit;
  const bool by_status = !q.status.empty();
  const bool by_search = !q.search.empty();
  const std::string indexed = by_search ? requests::index_pattern(q.search) : std::string{};
  const std::string exact = by_search ? requests::like_pattern(q.search) : std::string{};
  result<store::query_result> rows;
  // Without a search the counters already hold the total, so no rows need counting; a search
  // replaces this value below.
  std::int64_t total = by_status ? count_of(q.status) : all;
  if (!by_status && !by_search) {
    rows = conn.query(page_sql, {event_id, q.limit, offset});
  } else if (by_status && !by_search) {
    rows = conn.query(page_status_sql, {event_id, q.limit, offset, q.status});
  } else {
    rows = by_status ? conn.query(page_status_search_sql, {event_id, q.limit, offset, indexed, exact, q.status})
                     : conn.query(page_search_sql, {event_id, q.limit, offset, indexed, exact});
    // The counters know nothing about names, so a search needs its own count, with the same
    // patterns and status as the page so that total and rows agree.
    auto matched = by_status ? conn.query(count_status_search_sql, {event_id, indexed, exact, q.status})
                             : conn.query(count_search_sql, {event_id, indexed, exact});
    if (!matched) return std::unexpected(matched.error());
    total = matched->first().integer(0);
  }
  if (!rows) return std::unexpected(rows.error());

  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rows->rows) list.push_back(attendee_json(r));
  // The last page can be short, so hasNext uses the rows really returned: offset 60 with 12 shown
  // out of 72 gives 72 < 72, no next page.
  const auto shown = static_cast<std::int64_t>(rows->rows.size());
  // The statistics describe the whole event even when the list is filtered. The four named
  // statuses need not add up to totalAttendees, which also includes others such as requested or
  // rejected.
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

// Inserts the row before taking a seat, so a duplicate request never uses one up. The refusals and
// errors after that return before the commit, on which the inserted row depends.
result<joined> join_event(store::connection& conn, std::int64_t event_id, std::int64_t user_id, bool waitlist,
                          std::int64_t now_ms) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto e = load_visible_event(conn, event_id, user_id);
  if (!e) return std::unexpected(e.error());

  // Looked up before any capacity or status test, so a guest who already joined still gets their
  // row when the event is full or finished. A waitlist request likewise stays as it is if the
  // person later asks for a normal RSVP.
  auto existing = conn.query(attendee_of_user_sql, {event_id, user_id});
  if (!existing) return std::unexpected(existing.error());
  if (!existing->empty()) return joined{attendee_json(existing->first()), false};

  const std::string status = waitlist ? "requested" : "signed_up";
  auto inserted = conn.query(insert_attendee_sql, {event_id, user_id, status, now_ms});
  if (!inserted) return std::unexpected(inserted.error());
  if (inserted->empty()) {
    // The same person's other request committed first (the unique row made this one wait for it):
    // answer that row, as a repeated request would get.
    auto theirs = conn.query(attendee_of_user_sql, {event_id, user_id});
    if (!theirs) return std::unexpected(theirs.error());
    // The insert met a row that this transaction cannot read back, so there is nothing to answer
    // with and the caller has to retry.
    if (theirs->empty()) return fail(status::conflict, "RSVP already recorded; try again");
    return joined{attendee_json(theirs->first()), false};
  }
  const std::int64_t attendee_id = inserted->first().integer(0);

  // The event row first, then the counters: check-ins take the same order, so neither waits on the other in a cycle.
  auto seat = conn.query(waitlist ? join_waitlist_sql : take_seat_sql, {event_id});
  if (!seat) return std::unexpected(seat.error());
  // No affected row means the conditions in the UPDATE refused. With max_capacity 50, a count of
  // 49 becomes 50 and the next RSVP is turned away; a capacity of 0 or less sets no bound. The
  // event is read again because its status may have changed since the first load.
  if (seat->affected != 1) {
    auto now = load_event(conn, event_id);
    if (!now) return std::unexpected(now.error());
    if (now->status == "cancelled" || now->status == "finished") {
      return fail(status::conflict, "This event no longer takes RSVPs");
    }
    return fail(status::conflict, "This event is full; ask to join the waitlist instead");
  }
  if (auto ok = run(conn, add_status_count_sql, {event_id, status, std::int64_t{1}}); !ok)
    return std::unexpected(ok.error());
  // Reached only for a newly inserted row, so a repeated RSVP does not raise event_count.
  if (auto ok = run(conn, add_contact_sql, {e->owner_id, user_id, now_ms}); !ok) return std::unexpected(ok.error());
  if (auto ok = analytics::add_activity(conn, event_id, e->owner_id, now_ms, {.rsvps = 1}); !ok) {
    return std::unexpected(ok.error());
  }
  // The insert returned just the id; this reads the full row with the user's names for the answer.
  auto row = conn.query(one_attendee_sql, {event_id, attendee_id});
  if (!row) return std::unexpected(row.error());
  // Raised before the commit on the same connection; if it fails, the RSVP is not committed
  // either.
  if (auto told = notifications::raise(
          conn,
          {notifications::kind::rsvp, e->owner_id, user_id, {notifications::subject_kind::event, event_id}, e->name},
          now_ms);
      !told)
    return std::unexpected(told.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return joined{attendee_json(row->first()), true};
}

// The owner_id passed in is the user whose check_in capability is tested; the contact and activity
// updates use e->owner_id from the loaded event instead.
result<nlohmann::json> check_in(store::connection& conn, std::int64_t event_id, std::int64_t owner_id,
                                std::int64_t attendee_id, std::int64_t now_ms) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto e = lock_event_for(conn, event_id, owner_id, capability::check_in);
  if (!e) return std::unexpected(e.error());
  auto found = conn.query(one_attendee_sql, {event_id, attendee_id});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return fail(status::not_found, fmt::format("Attendee {} not found", attendee_id));
  const std::string old_status = found->first().text(6);
  // A second scan gets the stored row with its first check-in time, and no counter moves.
  if (old_status == "checked_in") return attendee_json(found->first());
  // Other statuses, including requested, pending and no_show, may go on to be checked in.
  if (old_status == "rejected" || old_status == "cancelled_attendee") {
    return fail(status::conflict, fmt::format("A guest whose status is {} cannot be checked in", old_status));
  }
  // Only the request whose update still finds the status it read moves the counters.
  auto changed = conn.query(check_in_sql, {attendee_id, old_status, now_ms});
  if (!changed) return std::unexpected(changed.error());
  // Someone changed the status between the read and the update. If that was another check-in, the
  // answer is the same as for a repeat; otherwise the caller must retry.
  if (changed->affected != 1) {
    auto now = conn.query(one_attendee_sql, {event_id, attendee_id});
    if (!now) return std::unexpected(now.error());
    if (!now->empty() && now->first().text(6) == "checked_in") return attendee_json(now->first());
    return fail(status::conflict, "The attendee changed meanwhile; try again");
  }
  const std::int64_t user_id = found->first().integer(1);
  if (auto ok = run(conn, count_check_in_sql, {event_id}); !ok) return std::unexpected(ok.error());
  // Moves one guest between counters: signed_up 12 and checked_in 3 become 11 and 4. The sum stays
  // 15, so the event's total does not change.
  if (auto ok = run(conn, add_status_count_sql, {event_id, old_status, std::int64_t{-1}}); !ok)
    return std::unexpected(ok.error());
  if (auto ok = run(conn, add_status_count_sql, {event_id, std::string("checked_in"), std::int64_t{1}}); !ok) {
    return std::unexpected(ok.error());
  }
  // The guest is the owner's contact and the check-in the owner's figure, whoever was at the door.
  if (auto ok = run(conn, seen_contact_sql, {e->owner_id, user_id, now_ms}); !ok) return std::unexpected(ok.error());
  if (auto ok = analytics::add_activity(conn, event_id, e->owner_id, now_ms, {.check_ins = 1}); !ok) {
    return std::unexpected(ok.error());
  }
  // Read again because the row found earlier still holds the old status and no new check-in time.
  auto row = conn.query(one_attendee_sql, {event_id, attendee_id});
  if (!row) return std::unexpected(row.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return attendee_json(row->first());
}

// A row of whatever status counts, including rejected, cancelled_attendee and requested.
result<bool> is_registered(store::connection& conn, std::int64_t event_id, std::int64_t user_id) {
  auto found = conn.query(registered_sql, {event_id, user_id});
  if (!found) return std::unexpected(found.error());
  return !found->empty();
}

}  // namespace tavelo::events
