/*
 * Reads events into one record type and turns that record into JSON for clients. The single-event
 * loaders differ in who may see the result: load_event and load_event_with_role leave that to the
 * caller, while the owned and visible variants wrap load_event and answer a hidden event exactly
 * like a missing one. Lists apply the visibility rule inside their SQL instead. Nothing here
 * writes to the database.
 */
#include "events/event.hpp"

#include <fmt/format.h>

#include "calendar/civil_time.hpp"

namespace tavelo::events {
namespace {

// Events deleted by an administrator (deleted_at set) are gone for every reader here.
#define TAVELO_EVENT_COLUMNS                                                                                  \
  "SELECT id, owner_id, venue_id, name, description, start_at, end_at, location, media_key, status,"          \
  " is_public, is_paid, max_capacity, door_cover_cents, attendee_count, created_at, updated_at, review_state" \
  " FROM events"

// Has no owner or visibility condition; the functions built on load_event add theirs afterwards.
constexpr std::string_view select_event_sql = TAVELO_EVENT_COLUMNS " WHERE id = $1 AND deleted_at IS NULL";
// The same columns with the caller's role on the event's team beside them, in one statement, so that
// team access costs a member no more round trips than the owner.
constexpr std::string_view select_event_with_role_sql =
    "SELECT e.id, e.owner_id, e.venue_id, e.name, e.description, e.start_at, e.end_at, e.location, e.media_key,"
    " e.status, e.is_public, e.is_paid, e.max_capacity, e.door_cover_cents, e.attendee_count, e.created_at,"
    " e.updated_at, e.review_state, r.permissions FROM events e"
    " LEFT JOIN event_members m ON m.event_id = e.id AND m.user_id = $2"
    " LEFT JOIN event_roles r ON r.id = m.role_id WHERE e.id = $1 AND e.deleted_at IS NULL";
// The caller's own events and those whose team the caller is on.
constexpr std::string_view list_owned_sql = TAVELO_EVENT_COLUMNS
    " WHERE (owner_id = $1 OR id IN (SELECT event_id FROM event_members WHERE user_id = $1)) AND deleted_at IS NULL"
    " ORDER BY start_at DESC, id DESC LIMIT $2";
// What event::open_to_all() says, for the lists.
#define TAVELO_EVENT_OPEN_TO_ALL "is_public = 1 AND status <> 'draft' AND " TAVELO_EVENT_NOT_REJECTED("")
// Filtering in SQL lets LIMIT count only events that will be shown; dropping hidden ones after the
// read would return short lists. The condition must change together with event::open_to_all().
constexpr std::string_view list_public_of_owner_sql =
    TAVELO_EVENT_COLUMNS " WHERE owner_id = $1 AND " TAVELO_EVENT_OPEN_TO_ALL
                         " AND deleted_at IS NULL"
                         " ORDER BY start_at DESC, id DESC LIMIT $2";
// The limit is $1 here because this list has no key; the others bind the key first and the limit
// second.
constexpr std::string_view list_all_public_sql = TAVELO_EVENT_COLUMNS
    " WHERE " TAVELO_EVENT_OPEN_TO_ALL " AND deleted_at IS NULL ORDER BY start_at DESC, id DESC LIMIT $1";
// A venue lists the caller's own events there and the public ones of everybody else.
constexpr std::string_view list_at_venue_sql =
    TAVELO_EVENT_COLUMNS " WHERE venue_id = $1 AND (owner_id = $3 OR (" TAVELO_EVENT_OPEN_TO_ALL
                         ")) AND deleted_at IS NULL"
                         " ORDER BY start_at DESC, id DESC LIMIT $2";
#undef TAVELO_EVENT_OPEN_TO_ALL
#undef TAVELO_EVENT_COLUMNS

// Reads by position, 0 to 17, from both the shared column list and the query with the role, so the
// two must keep the same order. Columns that may be NULL go through the optional readers.
event read_event(const store::row& r) {
  event e;
  e.id = r.integer(0);
  e.owner_id = r.integer(1);
  e.venue_id = r.optional_integer(2);
  e.name = r.text(3);
  e.description = r.optional_text(4);
  e.start_at = r.integer(5);
  e.end_at = r.optional_integer(6);
  e.location = r.optional_text(7);
  e.media_key = r.text(8);
  e.status = r.text(9);
  e.is_public = r.boolean(10);
  e.is_paid = r.boolean(11);
  e.max_capacity = r.integer(12);
  e.door_cover_cents = r.integer(13);
  e.attendee_count = r.integer(14);
  e.created_at = r.integer(15);
  e.updated_at = r.integer(16);
  e.review = r.optional_text(17);
  return e;
}

template <class T>
nlohmann::json or_null(const std::optional<T>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// One message for missing and hidden events alike, so the answer does not reveal that a hidden
// event exists.
result<event> not_found(std::int64_t id) { return fail(status::not_found, fmt::format("Event {} not found", id)); }

}  // namespace

// Unset optional fields appear as null instead of being left out. reviewState is worked out from
// the status and the decision together, while reviewDecision is the stored decision alone.
nlohmann::json to_json(const event& e, const media::public_urls& urls) {
  // The same address is sent twice, as imageUrl and as flyer.url.
  std::string flyer = urls.event_flyer(e.media_key);
  return {
      {"id", e.id},
      {"ownerId", e.owner_id},
      {"venueId", or_null(e.venue_id)},
      {"name", e.name},
      {"description", or_null(e.description)},
      {"startDate", calendar::iso_utc(e.start_at)},
      {"endDate", e.end_at ? nlohmann::json(calendar::iso_utc(*e.end_at)) : nlohmann::json(nullptr)},
      {"location", or_null(e.location)},
      {"imageUrl", flyer},
      {"flyer", {{"url", flyer}}},
      {"status", e.status},
      {"isPublic", e.is_public},
      {"isPaid", e.is_paid},
      {"maxCapacity", e.max_capacity},
      {"doorCoverPriceCents", e.door_cover_cents},
      {"attendeeCount", e.attendee_count},
      {"createdAt", calendar::iso_utc(e.created_at)},
      {"updatedAt", calendar::iso_utc(e.updated_at)},
      {"reviewState", review_state_of(e.status, e.review)},
      {"reviewDecision", or_null(e.review)},
  };
}

result<event> load_event(store::connection& conn, std::int64_t id) {
  auto found = conn.query(select_event_sql, {id});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return not_found(id);
  return read_event(found->first());
}

// The outer joins keep the event row when the user is not on the team, so permissions comes back
// empty instead of the event seeming missing. It is empty for an owner without a team entry too,
// so callers must compare owner_id separately.
result<event_with_role> load_event_with_role(store::connection& conn, std::int64_t id, std::int64_t user_id) {
  auto found = conn.query(select_event_with_role_sql, {id, user_id});
  if (!found) return std::unexpected(found.error());
  // not_found builds a result of another type, so only its error is passed on.
  if (found->empty()) return std::unexpected(not_found(id).error());
  const auto& row = found->first();
  // Column 18 is the role's permissions, placed right after the 18 event columns.
  return event_with_role{read_event(row), row.optional_integer(18)};
}

// A failed load passes through unchanged, so a database error is not mistaken for a missing event.
result<event> load_owned_event(store::connection& conn, std::int64_t id, std::int64_t user_id) {
  auto e = load_event(conn, id);
  if (e && e->owner_id != user_id) return not_found(id);
  return e;
}

// Visibility here means the owner or an event open to all. Team membership is not considered: a
// member who does not own a draft gets the 404.
result<event> load_visible_event(store::connection& conn, std::int64_t id, std::int64_t user_id) {
  auto e = load_event(conn, id);
  if (e && !e->visible_to(user_id)) return not_found(id);
  return e;
}

// Only at_venue uses viewer_id. The owned_by list includes drafts, private and rejected events, so
// its key should be the id of the user who is asking.
result<std::vector<event>> list_events(store::connection& conn, listing which, std::int64_t key, std::int64_t limit,
                                       std::int64_t viewer_id) {
  // A new listing value needs its own case below; without one, rows would stay as built here and
  // no query would run.
  result<store::query_result> rows;
  switch (which) {
    case listing::owned_by:
      rows = conn.query(list_owned_sql, {key, limit});
      break;
    case listing::public_of_owner:
      rows = conn.query(list_public_of_owner_sql, {key, limit});
      break;
    case listing::all_public:
      rows = conn.query(list_all_public_sql, {limit});
      break;
    // The viewer's own events at the venue appear whatever their state, while those of other
    // owners must be open to all.
    case listing::at_venue:
      rows = conn.query(list_at_venue_sql, {key, limit, viewer_id});
      break;
  }
  if (!rows) return std::unexpected(rows.error());
  std::vector<event> out;
  out.reserve(rows->rows.size());
  for (const auto& r : rows->rows) out.push_back(read_event(r));
  return out;
}

}  // namespace tavelo::events
