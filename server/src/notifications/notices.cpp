/*
 * Turns one event into notification rows and keeps the unread counter in step with them. A notice
 * passes through raise, which drops self-notices and once-only repeats, then tries to join an
 * unread group, and only then inserts a row and counts it. Conversation notices go through raise
 * once per member, while event notices are written to the guests in bulk. Nothing here begins or
 * commits a transaction: an error is returned at once, and the caller must then roll back what was
 * already written.
 */
#include "notifications/notices.hpp"

#include <fmt/format.h>

#include "notifications/wording.hpp"

namespace tavelo::notifications {
namespace {

// How a kind behaves when it happens again. once_per_person: the same person doing the same thing
// to the same subject tells the recipient once, ever (like, unlike, like again is one notice).
// grouped: while the newest notice of the group is unread, a repeat joins it instead of adding a
// row, so that bursts read as one line.
struct rules {
  bool once_per_person = false;
  bool grouped = false;
};

rules rules_of(kind k) {
  switch (k) {
    case kind::follow:
    case kind::like:
    case kind::rsvp:
      return {true, true};
    case kind::comment:
    case kind::chat:
    case kind::event_update:
      return {false, true};
    case kind::team_invitation:
    case kind::order_paid:
    case kind::payout_paid:
    case kind::payout_failed:
      return {false, false};
  }
  // Reached only by a value outside the enumerators, which is then neither remembered nor grouped.
  return {};
}

constexpr std::string_view actor_names_sql = "SELECT first_name, last_name, user_name FROM users WHERE id = $1";
// The affected count is the answer raise needs: 1 the first time, 0 when this key was already
// stored for the user.
constexpr std::string_view remember_once_sql =
    "INSERT INTO notification_once (user_id, once_key, created_at) VALUES ($1, $2, $3)"
    " ON CONFLICT (user_id, once_key) DO NOTHING";
// Only an unread row can be joined; once it is read, the next notice starts a new row. actor_count
// is returned unchanged, and join_group adds the new actor to it.
constexpr std::string_view touch_group_sql =
    "UPDATE notifications SET created_at = $3, subject_kind = $4, subject_id = $5, actor_id = $6"
    " WHERE user_id = $1 AND group_key = $2 AND is_read = 0 RETURNING id, actor_count";
// Affects 1 row for a new person and 0 for one already in the group, which lets join_group add the
// result straight to its count.
constexpr std::string_view add_actor_sql =
    "INSERT INTO notification_actors (notification_id, actor_id) VALUES ($1, $2)"
    " ON CONFLICT (notification_id, actor_id) DO NOTHING";
constexpr std::string_view reword_sql =
    "UPDATE notifications SET title = $2, body = $3, actor_count = $4 WHERE id = $1";
// A conflict returns no id instead of an error, so the transaction stays usable and raise can join
// the row that got there first. actor_count starts at 1 even without an actor.
constexpr std::string_view insert_sql =
    "INSERT INTO notifications (user_id, type, subject_kind, subject_id, group_key, actor_id, actor_count, title,"
    " body, is_read, created_at) VALUES ($1, $2, $3, $4, $5, $6, 1, $7, $8, 0, $9)"
    " ON CONFLICT DO NOTHING RETURNING id";
constexpr std::string_view count_unread_sql =
    "INSERT INTO notification_counts (user_id, unread) VALUES ($1, 1)"
    " ON CONFLICT (user_id) DO UPDATE SET unread = notification_counts.unread + 1";

// Guests who are going: the statuses that hold a place at the event.
#define TAVELO_GOING_GUESTS                                                      \
  " SELECT a.user_id FROM attendees a WHERE a.event_id = $1 AND a.user_id <> $6" \
  " AND a.status IN ('signed_up', 'confirmed', 'verified', 'checked_in')"
// The shared guest query fixes two parameter numbers: $1 must be the event and $6 the actor in
// both statements that use it.
constexpr std::string_view touch_guest_groups_sql =
    "UPDATE notifications SET created_at = $3, title = $4, body = $5"
    " WHERE group_key = $2 AND is_read = 0 AND user_id IN (" TAVELO_GOING_GUESTS ")";
// Guests who already have an unread notice of this group are skipped, as the previous statement
// refreshed theirs. The returned user ids are those who gained a row and so need their counter
// raised.
constexpr std::string_view insert_for_guests_sql =
    "INSERT INTO notifications (user_id, type, subject_kind, subject_id, group_key, actor_id, actor_count, title,"
    " body, is_read, created_at)"
    " SELECT g.user_id, $7, 'event', $1, $2, NULL, 1, $4, $5, 0, $3 FROM (" TAVELO_GOING_GUESTS
    ") g"
    " WHERE NOT EXISTS (SELECT 1 FROM notifications n WHERE n.user_id = g.user_id AND n.group_key = $2"
    " AND n.is_read = 0)"
    " ON CONFLICT DO NOTHING RETURNING user_id";
#undef TAVELO_GOING_GUESTS
constexpr std::string_view present_members_sql =
    "SELECT user_id FROM conversation_members WHERE conversation_id = $1 AND left_at IS NULL AND user_id <> $2";

store::value optional_id(const std::optional<std::int64_t>& id) {
  return id ? store::value(*id) : store::value(nullptr);
}

// No actor gives an empty name, while an actor whose user row is gone gives "Someone". Null name
// columns become empty text, so that display_name can fall back to the next one.
result<std::string> actor_name(store::connection& conn, const std::optional<std::int64_t>& actor_id) {
  if (!actor_id) return std::string();
  auto rows = conn.query(actor_names_sql, {*actor_id});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::string("Someone");
  const auto& r = rows->first();
  auto text = [&](std::size_t i) { return r.is_null(i) ? std::string() : r.text(i); };
  return display_name(text(0), text(1), text(2));
}

// Groups gather one kind about one subject; follows gather whoever followed.
std::string group_key(const notice& n) {
  // A like of post 42 gets "like:post:42". Follows leave the subject out, so the key is the same
  // for every follower.
  if (n.type == kind::follow) return std::string(type_word(n.type));
  return fmt::format("{}:{}:{}", type_word(n.type), subject_word(n.about.kind), n.about.id);
}

result<void> count_unread(store::connection& conn, std::int64_t user_id) {
  auto counted = conn.query(count_unread_sql, {user_id});
  if (!counted) return std::unexpected(counted.error());
  return {};
}

// Joins the open group when there is one: the newest actor leads the title and the others are counted.
result<bool> join_group(store::connection& conn, const notice& n, const std::string& key, const std::string& actor,
                        std::int64_t now_ms) {
  auto touched = conn.query(touch_group_sql, {n.recipient_id, key, now_ms, std::string(subject_word(n.about.kind)),
                                              n.about.id, optional_id(n.actor_id)});
  if (!touched) return std::unexpected(touched.error());
  // Without an open group nothing has been changed, and raise goes on to insert a row.
  if (touched->empty()) return false;
  const std::int64_t id = touched->first().integer(0);
  std::int64_t actors = touched->first().integer(1);
  if (n.actor_id) {
    auto added = conn.query(add_actor_sql, {id, *n.actor_id});
    if (!added) return std::unexpected(added.error());
    // With 3 people in the group, a newcomer makes 4 and the title says "and 3 others"; someone
    // already in it adds 0. The unread counter is left alone, because this row was counted when it
    // was inserted.
    actors += static_cast<std::int64_t>(added->affected);
  }
  const wording w = word(n.type, actor, actors - 1, n.detail, n.amount_cents);
  if (auto reworded = conn.query(reword_sql, {id, w.title, w.body, actors}); !reworded) {
    return std::unexpected(reworded.error());
  }
  return true;
}

}  // namespace

// These words are stored in the type column and form part of the group and once keys, so changing
// one cuts new notices off from the rows already stored. The three money kinds share "payment".
std::string_view type_word(kind k) {
  switch (k) {
    case kind::follow:
      return "follow";
    case kind::team_invitation:
      return "team_invitation";
    case kind::rsvp:
      return "rsvp";
    case kind::event_update:
      return "event_update";
    case kind::order_paid:
    case kind::payout_paid:
    case kind::payout_failed:
      return "payment";
    case kind::like:
      return "like";
    case kind::comment:
      return "comment";
    case kind::chat:
      return "chat";
  }
  return "notification";
}

// Stored with the row and used in both keys, so it is bound by the same rule as type_word.
std::string_view subject_word(subject_kind k) {
  switch (k) {
    case subject_kind::user:
      return "user";
    case subject_kind::post:
      return "post";
    case subject_kind::event:
      return "event";
    case subject_kind::conversation:
      return "conversation";
    case subject_kind::order:
      return "order";
    case subject_kind::payout:
      return "payout";
    case subject_kind::invitation:
      return "invitation";
  }
  return "none";
}

result<void> raise(store::connection& conn, const notice& n, std::int64_t now_ms) {
  if (n.actor_id && *n.actor_id == n.recipient_id) return {};
  const rules r = rules_of(n.type);
  if (r.once_per_person && n.actor_id) {
    // Person 7 liking post 42 gives "like:post:42:7". A follow puts 0 in place of the subject id,
    // so that it depends on the follower alone.
    const std::string once_key = fmt::format("{}:{}:{}:{}", type_word(n.type), subject_word(n.about.kind),
                                             n.type == kind::follow ? 0 : n.about.id, *n.actor_id);
    auto remembered = conn.query(remember_once_sql, {n.recipient_id, once_key, now_ms});
    if (!remembered) return std::unexpected(remembered.error());
    // This person was already announced for this subject: stop before any row or counter changes,
    // even if the earlier notice has been read.
    if (remembered->affected == 0) return {};
  }
  auto actor = actor_name(conn, n.actor_id);
  if (!actor) return std::unexpected(actor.error());

  const std::string key = r.grouped ? group_key(n) : std::string();
  if (r.grouped) {
    auto joined = join_group(conn, n, key, *actor, now_ms);
    if (!joined) return std::unexpected(joined.error());
    if (*joined) return {};
  }
  const wording w = word(n.type, *actor, 0, n.detail, n.amount_cents);
  // An ungrouped notice stores a null group key, not an empty text, so that such rows do not share
  // a key.
  auto inserted =
      conn.query(insert_sql, {n.recipient_id, std::string(type_word(n.type)), std::string(subject_word(n.about.kind)),
                              n.about.id, r.grouped ? store::value(key) : store::value(nullptr),
                              optional_id(n.actor_id), w.title, w.body, now_ms});
  if (!inserted) return std::unexpected(inserted.error());
  if (inserted->empty()) {
    // Another transaction opened the same group between our look and our insert: join theirs.
    auto joined = join_group(conn, n, key, *actor, now_ms);
    if (!joined) return std::unexpected(joined.error());
    return {};
  }
  // The first actor is recorded too; otherwise their next action in this group would count them as
  // a second person.
  if (n.actor_id) {
    auto added = conn.query(add_actor_sql, {inserted->first().integer(0), *n.actor_id});
    if (!added) return std::unexpected(added.error());
  }
  // Only a newly inserted row raises the counter; the joining paths have returned before this.
  return count_unread(conn, n.recipient_id);
}

result<void> raise_to_event_guests(store::connection& conn, std::int64_t event_id, const notice& n,
                                   std::int64_t now_ms) {
  // The key comes from event_id, not from n.about, and must equal what group_key gives for this
  // event, or the two statements would miss groups already open.
  const std::string key = group_key(notice{n.type, 0, std::nullopt, {subject_kind::event, event_id}, {}, 0});
  const wording w = word(n.type, "", 0, n.detail);
  // Zero stands for no actor, since comparing user_id with NULL is never true and would leave out
  // every guest.
  const std::int64_t actor = n.actor_id.value_or(0);
  auto touched = conn.query(touch_guest_groups_sql, {event_id, key, now_ms, w.title, w.body, actor});
  if (!touched) return std::unexpected(touched.error());
  auto inserted = conn.query(insert_for_guests_sql,
                             {event_id, key, now_ms, w.title, w.body, actor, std::string(type_word(n.type))});
  if (!inserted) return std::unexpected(inserted.error());
  // Refreshed notices were unread already, so only the inserted ones are counted.
  for (const auto& row : inserted->rows) {
    if (auto counted = count_unread(conn, row.integer(0)); !counted) return std::unexpected(counted.error());
  }
  return {};
}

result<void> raise_to_conversation_members(store::connection& conn, std::int64_t conversation_id, const notice& n,
                                           std::int64_t now_ms) {
  auto members = conn.query(present_members_sql, {conversation_id, n.actor_id.value_or(0)});
  if (!members) return std::unexpected(members.error());
  for (const auto& row : members->rows) {
    // Each member gets a copy that differs only in the recipient, so grouping works per member:
    // one may have an unread group to join while another gets a new row.
    notice each = n;
    each.recipient_id = row.integer(0);
    if (auto raised = raise(conn, each, now_ms); !raised) return std::unexpected(raised.error());
  }
  return {};
}

}  // namespace tavelo::notifications
