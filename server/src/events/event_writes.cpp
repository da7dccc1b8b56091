/*
 * Creates and edits events in the database, each with one transaction around the write. Both paths
 * lay the parsed fields over an event value, pass a requested status through the table of moves,
 * check dates and venue, write the row, commit and only then announce. An edit first locks the
 * caller's membership, then the event's row, and builds on what it reads under those locks. A
 * failure on the way returns before the commit.
 */
#include "events/event_writes.hpp"

#include "core/secrets.hpp"
#include "events/event_access.hpp"
#include "messaging/concierge.hpp"
#include "notifications/notices.hpp"

namespace tavelo::events {
namespace {

// 128 random bits: a flyer's address cannot be guessed from another one.
constexpr std::size_t media_key_bytes = 16;

constexpr std::string_view venue_owner_sql = "SELECT owner_id FROM venues WHERE id = $1";
// $14 fills both created_at and updated_at. There is no review_state here, because a new event has
// no decision yet.
constexpr std::string_view insert_event_sql =
    "INSERT INTO events (owner_id, venue_id, name, description, start_at, end_at, location, media_key, status,"
    " is_public, is_paid, max_capacity, door_cover_cents, created_at, updated_at)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $14) RETURNING id";
// Locks the event's row, so that the status an edit moves from is the one an administrator's review
// (which takes the same lock) left.
constexpr std::string_view lock_event_sql = "UPDATE events SET updated_at = updated_at WHERE id = $1";
// Writes every editable column, changed or not, so the values must come from a read under the
// lock; an older read would put back what another edit had just replaced. The owner and the media
// key are not touched.
constexpr std::string_view update_event_sql =
    "UPDATE events SET venue_id = $2, name = $3, description = $4, start_at = $5, end_at = $6, location = $7,"
    " status = $8, is_public = $9, is_paid = $10, max_capacity = $11, door_cover_cents = $12, updated_at = $13,"
    " review_state = $14 WHERE id = $1";

result<void> check_venue(store::connection& conn, const std::optional<std::int64_t>& venue_id, std::int64_t owner_id) {
  if (!venue_id) return {};
  auto found = conn.query(venue_owner_sql, {*venue_id});
  if (!found) return std::unexpected(found.error());
  // A venue that does not exist and one that belongs to somebody else get the same answer, so the
  // reply does not tell them apart. empty() is tested before first() is read.
  if (found->empty() || found->first().integer(0) != owner_id) {
    return fail(status::bad_request, "Field 'venueId' names none of your venues");
  }
  return {};
}

// An end equal to the start is allowed, as is no end. On an edit this sees the merged event, so
// moving just the start from 1000 to 3000 fails when the stored end is 2000.
result<void> check_dates(const event& e) {
  if (e.end_at && *e.end_at < e.start_at) return fail(status::bad_request, "The end must not be before the start");
  return {};
}

// Absent keeps the target, present without a value clears it, present with a value replaces it.
template <class T>
void apply(std::optional<T>& target, const change<T>& c) {
  if (c.present) target = c.value;
}

// The status asked for, through the table of moves, with what the move does to the review.
result<void> apply_status(event& e, const std::optional<std::string>& wanted) {
  if (!wanted) return {};
  auto moved = change_status(e.status, *wanted);
  if (!moved) return std::unexpected(moved.error());
  e.status = *wanted;
  e.review = decision_after(*moved, e.review);
  return {};
}

// Followers hear of an event when it opens to everybody; a rejected one is not theirs to hear of.
void announce(store::connection& conn, const std::optional<event>& before, const event& after, std::int64_t now_ms) {
  if (after.rejected()) return;
  // `before` is empty for a new event; for an edit it is the row as it stood under the lock.
  messaging::announce_event(conn, before, after, now_ms);
}

}  // namespace

result<event> create_event(store::connection& conn, std::int64_t owner_id, const event_fields& fields,
                           std::int64_t now_ms) {
  // Must run before name and start_at are dereferenced below.
  if (auto ok = require_creation_fields(fields); !ok) return std::unexpected(ok.error());
  event e;
  e.owner_id = owner_id;
  e.name = *fields.name;
  e.description = fields.description.value;
  e.start_at = *fields.start_at;
  e.end_at = fields.end_at.value;
  e.location = fields.location.value;
  e.venue_id = fields.venue_id.value;
  // A new event starts as a draft; asked for another status, it makes that move at once.
  if (auto moved = apply_status(e, fields.status); !moved) return std::unexpected(moved.error());
  e.is_public = fields.is_public.value_or(true);
  e.is_paid = fields.is_paid.value_or(false);
  e.max_capacity = fields.max_capacity.value_or(0);
  e.door_cover_cents = fields.door_cover_cents.value_or(0);
  // Made once, at creation; update_event_sql leaves it out, so it stays the same through later
  // edits.
  e.media_key = random_hex(media_key_bytes);
  e.created_at = e.updated_at = now_ms;
  if (auto ok = check_dates(e); !ok) return std::unexpected(ok.error());

  // Whatever can be refused without the database has been by now, so the transaction covers just
  // the venue check and the insert.
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  if (auto ok = check_venue(conn, e.venue_id, owner_id); !ok) return std::unexpected(ok.error());
  auto inserted =
      conn.query(insert_event_sql,
                 {owner_id, store::nullable(e.venue_id), e.name, store::nullable(e.description), e.start_at,
                  store::nullable(e.end_at), store::nullable(e.location), e.media_key, e.status,
                  std::int64_t{e.is_public}, std::int64_t{e.is_paid}, e.max_capacity, e.door_cover_cents, now_ms});
  if (!inserted) return std::unexpected(inserted.error());
  // The id comes from the statement's RETURNING clause and is needed by the announcement and the
  // answer.
  e.id = inserted->first().integer(0);
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  // After the commit, so that nobody hears of an event that was not saved. It returns nothing, so
  // it cannot turn the saved event into a failed request.
  announce(conn, std::nullopt, e, now_ms);
  return e;
}

result<event> update_event(store::connection& conn, std::int64_t event_id, std::int64_t user_id,
                           const event_fields& fields, std::int64_t now_ms) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  // Only the verdict is used; the event it returns was read before the event's row was locked.
  auto allowed = lock_event_for(conn, event_id, user_id, capability::edit_event);
  if (!allowed) return std::unexpected(allowed.error());
  // Comes after the permission check, so a caller without the right to edit is turned away before
  // this row is locked.
  if (auto locked = conn.query(lock_event_sql, {event_id}); !locked) return std::unexpected(locked.error());
  // Read again under the lock: a review may have changed the status since the check read it.
  auto current = load_event(conn, event_id);
  if (!current) return std::unexpected(current.error());
  // A copy, since `current` is still needed unchanged for the announcement at the end.
  event e = *current;
  if (fields.name) e.name = *fields.name;
  apply(e.description, fields.description);
  if (fields.start_at) e.start_at = *fields.start_at;
  apply(e.end_at, fields.end_at);
  apply(e.location, fields.location);
  apply(e.venue_id, fields.venue_id);
  if (auto moved = apply_status(e, fields.status); !moved) return std::unexpected(moved.error());
  if (fields.is_public) e.is_public = *fields.is_public;
  if (fields.is_paid) e.is_paid = *fields.is_paid;
  if (fields.max_capacity) e.max_capacity = *fields.max_capacity;
  if (fields.door_cover_cents) e.door_cover_cents = *fields.door_cover_cents;
  e.updated_at = now_ms;
  if (auto ok = check_dates(e); !ok) return std::unexpected(ok.error());
  // An edit that does not mention the venue skips this check, so it still goes through if the
  // stored venue has since changed hands.
  if (fields.venue_id.present) {
    // Team members place the event at one of its owner's venues, not their own.
    if (auto ok = check_venue(conn, e.venue_id, e.owner_id); !ok) return std::unexpected(ok.error());
  }
  auto updated =
      conn.query(update_event_sql,
                 {e.id, store::nullable(e.venue_id), e.name, store::nullable(e.description), e.start_at,
                  store::nullable(e.end_at), store::nullable(e.location), e.status, std::int64_t{e.is_public},
                  std::int64_t{e.is_paid}, e.max_capacity, e.door_cover_cents, now_ms, store::nullable(e.review)});
  if (!updated) return std::unexpected(updated.error());
  // Raised before the commit, unlike the announcement: if the notices fail, the edit is not
  // committed either. This runs for each edit that gets this far, even one that changes no value.
  if (auto told = notifications::raise_to_event_guests(
          conn, e.id,
          {notifications::kind::event_update, 0, user_id, {notifications::subject_kind::event, e.id}, e.name}, now_ms);
      !told)
    return std::unexpected(told.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  announce(conn, *current, e, now_ms);
  return e;
}

}  // namespace tavelo::events
