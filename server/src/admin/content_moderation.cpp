/*
 * Lists events and posts page by page for administrators, and deletes, restores, approves or
 * rejects them. The two list functions each run one query and turn its rows into JSON. The three
 * changes share one path: open a transaction, have lock_admin check the actor, lock and read the
 * content with lock_and_read, test its state, run one update, write the audit entry and commit.
 * The lock has to come before the read, and the entry before the commit, or the log could disagree
 * with the table. An error on the way returns before the commit.
 */
#include "admin/content_moderation.hpp"

#include <fmt/format.h>

#include "admin/admin_access.hpp"
#include "admin/audit_log.hpp"
#include "calendar/civil_time.hpp"
#include "events/event_status.hpp"

namespace tavelo::admin {
namespace {

// event_page reads these columns by position, so a new one belongs at the end. The id breaks ties
// between events created in the same millisecond, which keeps the order the same from one page to
// the next.
constexpr std::string_view event_page_sql =
    "SELECT e.id, e.name, e.status, e.created_at, e.review_state, u.first_name, u.last_name, u.user_name"
    " FROM events e JOIN users u ON u.id = e.owner_id WHERE e.deleted_at IS NULL"
    " ORDER BY e.created_at DESC, e.id DESC LIMIT $1 OFFSET $2";
// The inner query picks the url of the media with the lowest position, or NULL for a post without
// media, so a post stays one row however many files it has.
constexpr std::string_view post_page_sql =
    "SELECT p.id, p.text, p.like_count, p.comment_count, p.created_at, u.first_name, u.last_name, u.user_name,"
    " (SELECT m.url FROM post_media m WHERE m.post_id = p.id ORDER BY m.position LIMIT 1)"
    " FROM posts p JOIN users u ON u.id = p.author_id WHERE p.deleted_at IS NULL"
    " ORDER BY p.created_at DESC, p.id DESC LIMIT $1 OFFSET $2";

// The row is locked (FOR UPDATE is not SQLite; an update that changes nothing locks it on both)
// and then read, so the state in the audit entry is the one the change replaced.
constexpr std::string_view lock_event_sql = "UPDATE events SET deleted_at = deleted_at WHERE id = $1";
constexpr std::string_view lock_post_sql = "UPDATE posts SET deleted_at = deleted_at WHERE id = $1";
// The event's orders are counted in the same read as its state, and just those with status 'paid'.
// lock_and_read takes the columns by position.
constexpr std::string_view event_state_sql =
    "SELECT deleted_at, status, review_state, name,"
    " (SELECT COUNT(*) FROM orders o WHERE o.event_id = events.id AND o.status = 'paid')"
    " FROM events WHERE id = $1";
// The first 60 characters serve as the post's label in the audit summary.
constexpr std::string_view post_state_sql = "SELECT deleted_at, substr(text, 1, 60) FROM posts WHERE id = $1";
constexpr std::string_view delete_event_sql = "UPDATE events SET deleted_at = $2, deleted_by = $3 WHERE id = $1";
constexpr std::string_view delete_post_sql = "UPDATE posts SET deleted_at = $2, deleted_by = $3 WHERE id = $1";
// Clearing both columns leaves no trace of the deletion on the row; the audit entry keeps the old
// time.
constexpr std::string_view restore_event_sql = "UPDATE events SET deleted_at = NULL, deleted_by = NULL WHERE id = $1";
constexpr std::string_view restore_post_sql = "UPDATE posts SET deleted_at = NULL, deleted_by = NULL WHERE id = $1";
// Approving a rejected draft publishes it again. Rejecting takes any event back to draft, so that one
// out of draft and rejected is one its owner put forward again (see events/event_status.hpp).
constexpr std::string_view approve_event_sql =
    "UPDATE events SET review_state = 'approved', reviewed_at = $2,"
    " status = CASE WHEN review_state = 'rejected' AND status = 'draft' THEN 'published' ELSE status END,"
    " updated_at = $2 WHERE id = $1";
constexpr std::string_view reject_event_sql =
    "UPDATE events SET review_state = 'rejected', reviewed_at = $2, status = 'draft', updated_at = $2 WHERE id = $1";
// Read after the review update, because the approval's CASE picks the new status inside the
// database.
constexpr std::string_view event_status_sql = "SELECT status, review_state FROM events WHERE id = $1";

// Keeps SQL NULL as JSON null, so a missing name differs from an empty one.
nlohmann::json text_or_null(const store::row& r, std::size_t i) {
  return r.is_null(i) ? nlohmann::json(nullptr) : nlohmann::json(r.text(i));
}

// The state depends on the status and the stored decision together, so both must come from the
// same read of the row.
std::string review_of(const std::string& status, const std::optional<std::string>& review) {
  return std::string(events::review_state_of(status, review));
}

// Takes a full page as the sign that more may follow, without a count query: with limit 20, 20
// rows give hasNext true and 19 give false.
nlohmann::json page_json(std::string_view key, nlohmann::json list, std::int64_t page, std::int64_t limit) {
  // Measured before the list is moved into the result, which empties it.
  const bool full = static_cast<std::int64_t>(list.size()) == limit;
  return nlohmann::json{{key, std::move(list)}, {"page", page}, {"limit", limit}, {"hasNext", full}};
}

// Passes on just the error of a statement. An update that matches no row also counts as success,
// so callers lock the row first with lock_and_read.
result<void> run(store::connection& conn, std::string_view sql, std::initializer_list<store::value> params) {
  auto done = conn.query(sql, params);
  if (!done) return std::unexpected(done.error());
  return {};
}

// What the row held before the change; the state tests and the audit entry both use it. For a
// post, status, review and orders keep their defaults.
struct content_state {
  std::optional<std::int64_t> deleted_at;
  std::string label;  // the event's name or the start of the post
  std::string status;
  std::optional<std::string> review;
  std::int64_t orders = 0;
};

// Must run inside the caller's open transaction, since the lock lasts no longer than that. It
// returns deleted content too and leaves the test of deleted_at to the caller: soft_delete and
// review_event refuse it, restore requires it.
result<content_state> lock_and_read(store::connection& conn, content_kind kind, std::int64_t id) {
  const bool event = kind == content_kind::event;
  auto locked = conn.query(event ? lock_event_sql : lock_post_sql, {id});
  if (!locked) return std::unexpected(locked.error());
  // The update matches by id alone, so zero affected rows means that no such row exists, not that
  // nothing changed.
  if (locked->affected == 0)
    return fail(status::not_found, fmt::format("{} {} not found", event ? "Event" : "Post", id));
  auto found = conn.query(event ? event_state_sql : post_state_sql, {id});
  if (!found) return std::unexpected(found.error());
  // No test for an empty result is needed: the row was matched above and is locked.
  const auto& r = found->first();
  // The label is column 3 of the event query but column 1 of the post query.
  content_state s{r.optional_integer(0), r.text(event ? 3 : 1), {}, {}, 0};
  if (event) {
    s.status = r.text(1);
    s.review = r.optional_text(2);
    s.orders = r.integer(4);
  }
  return s;
}

std::string_view noun(content_kind kind) { return kind == content_kind::event ? "event" : "post"; }

// Ends the summary line: an event gives Deleted "Summer fair", a post gives Deleted a post:
// "Hello".
std::string quoted_label(content_kind kind, const content_state& s) {
  return kind == content_kind::event ? fmt::format("\"{}\"", s.label) : fmt::format("a post: \"{}\"", s.label);
}

}  // namespace

result<nlohmann::json> event_page(store::connection& conn, std::int64_t page, std::int64_t limit) {
  // Pages count from 1: page 3 with limit 20 skips 40 rows.
  auto rows = conn.query(event_page_sql, {limit, (page - 1) * limit});
  if (!rows) return std::unexpected(rows.error());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rows->rows) {
    const std::string status = r.text(2);
    // reviewState is derived by review_of, while reviewDecision passes on the stored column, null
    // when there is none.
    list.push_back(
        {{"id", r.integer(0)},
         {"name", r.text(1)},
         {"status", status},
         {"reviewState", review_of(status, r.optional_text(4))},
         {"reviewDecision", text_or_null(r, 4)},
         {"createdAt", calendar::iso_utc(r.integer(3))},
         {"owner",
          {{"firstName", text_or_null(r, 5)}, {"lastName", text_or_null(r, 6)}, {"userName", text_or_null(r, 7)}}}});
  }
  return page_json("events", std::move(list), page, limit);
}

result<nlohmann::json> post_page(store::connection& conn, std::int64_t page, std::int64_t limit) {
  auto rows = conn.query(post_page_sql, {limit, (page - 1) * limit});
  if (!rows) return std::unexpected(rows.error());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rows->rows) {
    // An array although the query yields one url at most: clients get one element or none.
    nlohmann::json media = nlohmann::json::array();
    if (!r.is_null(8)) media.push_back({{"url", r.text(8)}});
    list.push_back(
        {{"id", r.integer(0)},
         {"text", r.text(1)},
         {"media", std::move(media)},
         {"likeCount", r.integer(2)},
         {"commentCount", r.integer(3)},
         {"createdAt", calendar::iso_utc(r.integer(4))},
         {"author",
          {{"firstName", text_or_null(r, 5)}, {"lastName", text_or_null(r, 6)}, {"userName", text_or_null(r, 7)}}}});
  }
  return page_json("posts", std::move(list), page, limit);
}

result<void> soft_delete(store::connection& conn, content_kind kind, std::int64_t actor_id, std::int64_t id,
                         std::int64_t now_ms) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  // The actor is checked inside the transaction and before the content is locked. All three
  // changes keep this order, so that two of them do not each hold what the other waits for.
  if (auto allowed = lock_admin(conn, actor_id); !allowed) return allowed;
  auto state = lock_and_read(conn, kind, id);
  if (!state) return std::unexpected(state.error());
  // A second deletion must not pass: it would move deleted_at forward and restart the restore
  // window.
  if (state->deleted_at) return fail(status::not_found, fmt::format("The {} is already deleted", noun(kind)));
  const bool event = kind == content_kind::event;
  if (auto done = run(conn, event ? delete_event_sql : delete_post_sql, {id, now_ms, actor_id}); !done) return done;
  // The log states the end of the window outright, now_ms plus 30 days. The paidOrders added for
  // events counts paid orders, while purge_job keeps an event that has an order of any status, so
  // an event with 0 here may stay too.
  nlohmann::json after = {{"deletedAt", calendar::iso_utc(now_ms)},
                          {"restorableUntil", calendar::iso_utc(now_ms + restore_window_ms)}};
  // Orders keep the event's row alive for good (see purge_job), so the money trail is never lost.
  if (event) after["paidOrders"] = state->orders;
  audit_entry entry{actor_id,
                    fmt::format("{}_deleted", noun(kind)),
                    std::string(noun(kind)),
                    id,
                    {{"deletedAt", nullptr}},
                    std::move(after),
                    fmt::format("Deleted {}", quoted_label(kind, *state))};
  // A failed entry returns before the commit, so the deletion does not go through without its
  // record.
  if (auto logged = record(conn, entry, now_ms); !logged) return logged;
  return tx->commit();
}

result<void> restore(store::connection& conn, content_kind kind, std::int64_t actor_id, std::int64_t id,
                     std::int64_t now_ms) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  if (auto allowed = lock_admin(conn, actor_id); !allowed) return allowed;
  auto state = lock_and_read(conn, kind, id);
  if (!state) return std::unexpected(state.error());
  if (!state->deleted_at) return fail(status::conflict, fmt::format("The {} is not deleted", noun(kind)));
  // The end of the window is included. With deleted_at 0, restoring passes at 2592000000 and fails
  // one millisecond later, which is also when the purge's test deleted_at < now_ms -
  // restore_window_ms first holds. Content the purge may take is thus no longer restorable.
  if (now_ms - *state->deleted_at > restore_window_ms) {
    return fail(status::gone, fmt::format("The {} was deleted more than {} days ago and can no longer be restored",
                                          noun(kind), restore_window_ms / day_ms));
  }
  const bool event = kind == content_kind::event;
  if (auto done = run(conn, event ? restore_event_sql : restore_post_sql, {id}); !done) return done;
  // The update has just cleared the deletion time from the row; state still holds it from the
  // earlier read.
  audit_entry entry{actor_id,
                    fmt::format("{}_restored", noun(kind)),
                    std::string(noun(kind)),
                    id,
                    {{"deletedAt", calendar::iso_utc(*state->deleted_at)}},
                    {{"deletedAt", nullptr}},
                    fmt::format("Restored {}", quoted_label(kind, *state))};
  if (auto logged = record(conn, entry, now_ms); !logged) return logged;
  return tx->commit();
}

// A repeated decision is carried out again: approving an approved event sets reviewed_at anew and
// adds another audit entry.
result<void> review_event(store::connection& conn, std::int64_t actor_id, std::int64_t event_id, review_outcome outcome,
                          std::int64_t now_ms) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  if (auto allowed = lock_admin(conn, actor_id); !allowed) return allowed;
  auto state = lock_and_read(conn, content_kind::event, event_id);
  if (!state) return std::unexpected(state.error());
  // A deleted event answers as if it did not exist; it has to be restored before it can be
  // reviewed.
  if (state->deleted_at) return fail(status::not_found, fmt::format("Event {} not found", event_id));
  const bool approve = outcome == review_outcome::approved;
  // The right-hand sides of an UPDATE see the old row, so the approval's CASE still finds
  // 'rejected' although the same statement sets 'approved'. A rejected draft becomes published; a
  // rejected event that is already published keeps its status.
  if (auto done = run(conn, approve ? approve_event_sql : reject_event_sql, {event_id, now_ms}); !done) return done;
  auto now_state = conn.query(event_status_sql, {event_id});
  if (!now_state) return std::unexpected(now_state.error());
  const auto& r = now_state->first();
  // Both sides go through review_of, so that before and after can be compared like for like.
  audit_entry entry{actor_id,
                    approve ? "event_approved" : "event_rejected",
                    "event",
                    event_id,
                    {{"status", state->status}, {"review", review_of(state->status, state->review)}},
                    {{"status", r.text(0)}, {"review", review_of(r.text(0), r.optional_text(1))}},
                    fmt::format("{} \"{}\"", approve ? "Approved" : "Rejected", state->label)};
  if (auto logged = record(conn, entry, now_ms); !logged) return logged;
  return tx->commit();
}

}  // namespace tavelo::admin
