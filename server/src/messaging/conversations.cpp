/*
 * Keeps conversations and their members in the database: opening, listing, reading, pinning,
 * leaving, and the concierge conversation of each user. Membership lives in a row that stays when
 * someone leaves and only gets a leaving time, so queries for current members test that left_at is
 * null. Writes run in one transaction and raise version counters, of the conversation through its
 * lock and of the inboxes through the bump functions, because the HTTP answers are tagged with
 * those versions. The functions that lock a conversation or create the concierge one expect an
 * open transaction.
 */
#include "messaging/conversations.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "messaging/inbox_version.hpp"
#include "messaging/messages.hpp"

namespace tavelo::messaging {
namespace {

// The inbox has no paging; past this many, the conversations quiet the longest drop off the list.
constexpr std::int64_t max_conversations_listed = 500;

// Copied into the conversation's row when it is created, so a new value here reaches only
// conversations made afterwards. The same holds for the welcome text, which is stored as a
// message.
constexpr std::string_view concierge_name = "Tavelo Concierge";
constexpr std::string_view concierge_welcome =
    "Welcome to Tavelo! I'm your concierge. I'll let you know here when people and venues you follow "
    "publish new events.";

// Gives the conversation's type, so one query answers both whether the user is a current member
// and what kind of conversation it is.
constexpr std::string_view membership_sql =
    "SELECT c.type FROM conversation_members m JOIN conversations c ON c.id = m.conversation_id"
    " WHERE m.conversation_id = $1 AND m.user_id = $2 AND m.left_at IS NULL";
// For its row lock (SQLite's writer holds the whole file anyway); the version it raises tells
// pollers of the conversation's pages that something may have changed.
constexpr std::string_view lock_conversation_sql =
    "UPDATE conversations SET version = version + 1 WHERE id = $1 RETURNING last_message_at";

// conversation_record reads these columns by position, 0 to 7, so a change of order here must be
// made there too. A macro lets both statements below be joined from literals at compile time.
#define TAVELO_CONVERSATION_COLUMNS                                                           \
  "SELECT c.id, c.type, c.name, c.image_url, m.is_pinned, m.unread_count, c.last_message_at," \
  " c.last_message_preview FROM conversation_members m JOIN conversations c ON c.id = m.conversation_id"
// The concierge conversation comes first, then pinned ones, then the most recently active. Without
// COALESCE the place of a conversation that has no message yet would depend on how the database
// sorts nulls; with it, such a conversation counts as time 0 and goes last in its group. The id
// settles ties.
constexpr std::string_view list_sql = TAVELO_CONVERSATION_COLUMNS
    " WHERE m.user_id = $1 AND m.left_at IS NULL"
    " ORDER BY CASE WHEN c.type = 'system' THEN 0 ELSE 1 END, m.is_pinned DESC,"
    " COALESCE(c.last_message_at, 0) DESC, c.id DESC LIMIT $2";
constexpr std::string_view one_sql =
    TAVELO_CONVERSATION_COLUMNS " WHERE m.conversation_id = $1 AND m.user_id = $2 AND m.left_at IS NULL";
#undef TAVELO_CONVERSATION_COLUMNS

// member_record reads columns 1 to 6 by position; column 0 is there for grouping the members by
// conversation.
#define TAVELO_MEMBER_COLUMNS \
  "SELECT o.conversation_id, u.id, u.first_name, u.last_name, u.user_name, u.avatar_url, u.is_verified"
// The members of all the user's conversations in one statement, by the members' primary key.
constexpr std::string_view members_of_user_sql = TAVELO_MEMBER_COLUMNS
    " FROM conversation_members m JOIN conversation_members o ON o.conversation_id = m.conversation_id"
    " JOIN users u ON u.id = o.user_id WHERE m.user_id = $1 AND m.left_at IS NULL AND o.left_at IS NULL"
    " ORDER BY o.conversation_id, o.joined_at, o.user_id";
constexpr std::string_view members_of_one_sql = TAVELO_MEMBER_COLUMNS
    " FROM conversation_members o JOIN users u ON u.id = o.user_id"
    " WHERE o.conversation_id = $1 AND o.left_at IS NULL ORDER BY o.joined_at, o.user_id";
#undef TAVELO_MEMBER_COLUMNS

constexpr std::string_view user_exists_sql = "SELECT 1 FROM users WHERE id = $1";
// When the key is already taken nothing is inserted and no row comes back, which is the sign
// open_direct uses to look up the existing conversation.
constexpr std::string_view insert_direct_sql =
    "INSERT INTO conversations (type, created_by, direct_key, created_at) VALUES ('direct', $1, $2, $3)"
    " ON CONFLICT (direct_key) DO NOTHING RETURNING id";
constexpr std::string_view direct_by_key_sql = "SELECT id FROM conversations WHERE direct_key = $1";
constexpr std::string_view insert_group_sql =
    "INSERT INTO conversations (type, name, created_by, created_at) VALUES ('group', $1, $2, $3) RETURNING id";
// Joining again (a direct conversation one side had left) keeps the history and starts counting afresh.
constexpr std::string_view join_sql =
    "INSERT INTO conversation_members (conversation_id, user_id, joined_at) VALUES ($1, $2, $3)"
    " ON CONFLICT (conversation_id, user_id) DO UPDATE SET left_at = NULL"
    " WHERE conversation_members.left_at IS NOT NULL";

// The check on left_at matters for the affected count too: for somebody who has left it is 0,
// which mark_read reports as not found.
constexpr std::string_view mark_read_sql =
    "UPDATE conversation_members SET unread_count = 0, last_read_message_id = $3"
    " WHERE conversation_id = $1 AND user_id = $2 AND left_at IS NULL";
constexpr std::string_view set_pinned_sql =
    "UPDATE conversation_members SET is_pinned = $3 WHERE conversation_id = $1 AND user_id = $2 AND left_at IS NULL";
// Pin and count are cleared here because join_sql resets only left_at. Somebody who joins again
// therefore starts unpinned and with nothing unread.
constexpr std::string_view leave_sql =
    "UPDATE conversation_members SET left_at = $3, is_pinned = 0, unread_count = 0"
    " WHERE conversation_id = $1 AND user_id = $2 AND left_at IS NULL";
constexpr std::string_view last_message_id_sql = "SELECT last_message_id FROM conversations WHERE id = $1";
constexpr std::string_view member_name_sql = "SELECT user_name, first_name FROM users WHERE id = $1";

constexpr std::string_view system_of_user_sql = "SELECT id FROM conversations WHERE system_owner_id = $1";
// The numbering does not follow the column list: $1 is the owner and $2 the name, so parameters
// are passed as owner, name, time.
constexpr std::string_view insert_system_sql =
    "INSERT INTO conversations (type, name, system_owner_id, created_at) VALUES ('system', $2, $1, $3)"
    " ON CONFLICT (system_owner_id) DO NOTHING RETURNING id";

// Keeps a database null apart from an empty string, so the client sees null for a value that was
// not set.
nlohmann::json text_or_null(const store::row& r, std::size_t i) {
  return r.is_null(i) ? nlohmann::json(nullptr) : nlohmann::json(r.text(i));
}

// The members start as an empty array that both callers fill from a second query, so the field is
// a list even when no member row is found.
nlohmann::json conversation_record(const store::row& r) {
  return {{"id", r.integer(0)},
          {"type", r.text(1)},
          {"name", text_or_null(r, 2)},
          {"imageUrl", text_or_null(r, 3)},
          {"isPinned", r.boolean(4)},
          {"unreadCount", r.integer(5)},
          {"lastMessageAt", r.is_null(6) ? nlohmann::json(nullptr) : nlohmann::json(calendar::iso_utc(r.integer(6)))},
          {"lastMessagePreview", text_or_null(r, 7)},
          {"members", nlohmann::json::array()}};
}

nlohmann::json member_record(const store::row& r) {
  return {{"userId", r.integer(1)},         {"firstName", text_or_null(r, 2)}, {"lastName", text_or_null(r, 3)},
          {"userName", text_or_null(r, 4)}, {"avatarUrl", text_or_null(r, 5)}, {"isVerified", r.boolean(6)}};
}

// For statements whose rows and counts do not matter. Joining somebody who is already a current
// member changes no row and still counts as success.
result<void> run(store::connection& conn, std::string_view sql, std::initializer_list<store::value> params) {
  auto done = conn.query(sql, params);
  if (!done) return std::unexpected(done.error());
  return {};
}

// Runs one query for each id and stops at the first unknown one, so the error names a single user
// even if several are missing.
result<void> require_users_exist(store::connection& conn, const std::vector<std::int64_t>& ids) {
  for (const std::int64_t id : ids) {
    auto found = conn.query(user_exists_sql, {id});
    if (!found) return std::unexpected(found.error());
    if (found->empty()) return fail(status::bad_request, fmt::format("Field 'memberIds' names no user {}", id));
  }
  return {};
}

// Gives the one direct conversation of two people, new or existing. It does not touch memberships;
// create_conversation adds them afterwards, which also brings back a side that had left.
result<std::int64_t> open_direct(store::connection& conn, std::int64_t creator_id, std::int64_t other_id,
                                 std::int64_t now_ms) {
  // Smaller id first, so both directions meet in one key: 7 writing to 3 and 3 writing to 7 both
  // give "3:7".
  const std::string key = fmt::format("{}:{}", std::min(creator_id, other_id), std::max(creator_id, other_id));
  auto inserted = conn.query(insert_direct_sql, {creator_id, key, now_ms});
  if (!inserted) return std::unexpected(inserted.error());
  if (!inserted->empty()) return inserted->first().integer(0);
  // Reached only after a conflict on the key, so a row is expected. Finding none is reported as an
  // internal error and not tried again.
  auto existing = conn.query(direct_by_key_sql, {key});
  if (!existing) return std::unexpected(existing.error());
  if (existing->empty()) return fail(status::internal, "direct conversation vanished while it was opened");
  return existing->first().integer(0);
}

// "maya_events left the conversation", so the others see why someone is gone.
std::string left_line(store::connection& conn, std::int64_t user_id) {
  auto who = conn.query(member_name_sql, {user_id});
  // Stays in place when the query fails, the user is gone or both names are missing or empty. A
  // missing name must not stop somebody from leaving, so the error is not passed on.
  std::string name = "Someone";
  if (who && !who->empty()) {
    if (auto user_name = who->first().optional_text(0); user_name && !user_name->empty()) {
      name = *user_name;
    } else if (auto first = who->first().optional_text(1); first && !first->empty()) {
      name = *first;
    }
  }
  return name + " left the conversation";
}

}  // namespace

// Returns the conversation's type to current members. A conversation that does not exist and one
// the user is not in give the same not-found error, so the answer does not tell an outsider which
// ids are in use.
result<std::string> require_member(store::connection& conn, std::int64_t conversation_id, std::int64_t user_id) {
  auto found = conn.query(membership_sql, {conversation_id, user_id});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return fail(status::not_found, fmt::format("Conversation {} not found", conversation_id));
  return found->first().text(0);
}

// Must run inside a transaction, since the row lock lasts only until that ends. Success can hold
// an empty optional, which means that the conversation has no last message time; a conversation
// that does not exist is an error instead. Each call raises the version, even if the caller then
// changes nothing on the pages.
result<std::optional<std::int64_t>> lock_conversation(store::connection& conn, std::int64_t conversation_id) {
  auto locked = conn.query(lock_conversation_sql, {conversation_id});
  if (!locked) return std::unexpected(locked.error());
  if (locked->empty()) return fail(status::not_found, fmt::format("Conversation {} not found", conversation_id));
  return locked->first().optional_integer(0);
}

// Uses two statements however long the list is, one for the conversations and one for all their
// members, and joins the results here by conversation id.
result<nlohmann::json> list_conversations(store::connection& conn, std::int64_t user_id) {
  auto rows = conn.query(list_sql, {user_id, max_conversations_listed});
  if (!rows) return std::unexpected(rows.error());
  auto members = conn.query(members_of_user_sql, {user_id});
  if (!members) return std::unexpected(members.error());
  std::map<std::int64_t, nlohmann::json> by_conversation;
  for (const auto& r : members->rows) {
    // The first row of a conversation creates its array and later rows append to it, so the
    // members keep the order in which the query sorted them.
    auto [it, fresh] = by_conversation.try_emplace(r.integer(0), nlohmann::json::array());
    it->second.push_back(member_record(r));
  }
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rows->rows) {
    auto record = conversation_record(r);
    if (auto it = by_conversation.find(r.integer(0)); it != by_conversation.end()) {
      // Moving is fine because a user has one membership row per conversation, so each array is
      // asked for once. Arrays of conversations cut off by the list limit are simply not used.
      record["members"] = std::move(it->second);
    }
    list.push_back(std::move(record));
  }
  return list;
}

// The same record as in the list, for one conversation. The user id selects whose pin and unread
// count it shows, and makes it not found for anybody who is not a current member.
result<nlohmann::json> conversation_json(store::connection& conn, std::int64_t conversation_id, std::int64_t user_id) {
  auto rows = conn.query(one_sql, {conversation_id, user_id});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return fail(status::not_found, fmt::format("Conversation {} not found", conversation_id));
  auto members = conn.query(members_of_one_sql, {conversation_id});
  if (!members) return std::unexpected(members.error());
  auto record = conversation_record(rows->first());
  for (const auto& r : members->rows) record["members"].push_back(member_record(r));
  return record;
}

// Cleans the list, checks the people, opens or inserts the conversation, then locks it, joins the
// members and raises their inbox versions, all but the cleaning in one transaction. The creator's
// id may be in the list or not; the result is the same.
result<std::int64_t> create_conversation(store::connection& conn, std::int64_t creator_id,
                                         std::vector<std::int64_t> member_ids, const std::optional<std::string>& name,
                                         std::int64_t now_ms) {
  // unique removes only neighbouring duplicates, so the list has to be sorted first. With creator
  // 7, the ids 9, 3, 9, 7 become 3, 7, 9 and then 3, 9.
  std::ranges::sort(member_ids);
  member_ids.erase(std::unique(member_ids.begin(), member_ids.end()), member_ids.end());
  std::erase(member_ids, creator_id);
  if (member_ids.empty()) return fail(status::bad_request, "Field 'memberIds' must name somebody other than you");
  // The creator was removed above but takes a place as well, hence the one added. This counts
  // distinct people, unlike a limit on the raw list.
  if (member_ids.size() + 1 > max_group_members) {
    return fail(status::bad_request, fmt::format("A conversation has at most {} members", max_group_members));
  }
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  if (auto exist = require_users_exist(conn, member_ids); !exist) return std::unexpected(exist.error());

  std::int64_t id = 0;
  // A single other person and no name means a direct conversation, which two people share only
  // once. With a name, even two people get a new group each time.
  if (member_ids.size() == 1 && !name) {
    auto direct = open_direct(conn, creator_id, member_ids.front(), now_ms);
    if (!direct) return std::unexpected(direct.error());
    id = *direct;
  } else {
    auto inserted = conn.query(insert_group_sql, {store::nullable(name), creator_id, now_ms});
    if (!inserted) return std::unexpected(inserted.error());
    // This insert has no conflict clause, so success means that one row came back and there is no
    // empty case to handle.
    id = inserted->first().integer(0);
  }
  // Needed for an existing direct conversation as much as for a new one: its memberships may be
  // about to change, and other writers that take the lock wait until this is committed.
  if (auto locked = lock_conversation(conn, id); !locked) return std::unexpected(locked.error());
  // Added back only now, after the size and existence checks, which were meant for the other
  // people.
  member_ids.push_back(creator_id);
  for (const std::int64_t member : member_ids) {
    if (auto joined = run(conn, join_sql, {id, member, now_ms}); !joined) return std::unexpected(joined.error());
  }
  // Comes after the joins so that the new members are among those whose inbox version is raised.
  if (auto bumped = bump_member_inboxes(conn, id); !bumped) return std::unexpected(bumped.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return id;
}

// Sets the caller's unread count to zero and notes the last message as read. The membership check,
// lock and update share one transaction, and the caller must not have one open around it that it
// expects to commit itself.
result<void> mark_read(store::connection& conn, std::int64_t conversation_id, std::int64_t user_id) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  if (auto member = require_member(conn, conversation_id, user_id); !member) return std::unexpected(member.error());
  // Under the lock no message can arrive between reading the last one and zeroing the count.
  if (auto locked = lock_conversation(conn, conversation_id); !locked) return std::unexpected(locked.error());
  auto last = conn.query(last_message_id_sql, {conversation_id});
  if (!last) return std::unexpected(last.error());
  // Empty when the conversation has no last message; the read position is then stored as null.
  const auto last_id = last->empty() ? std::nullopt : last->first().optional_integer(0);
  auto marked = conn.query(mark_read_sql, {conversation_id, user_id, store::nullable(last_id)});
  if (!marked) return std::unexpected(marked.error());
  // The membership was checked before the lock was taken, so the user may have left in between.
  // The update then matches no row, and the call fails instead of reporting success.
  if (marked->affected == 0) return fail(status::not_found, fmt::format("Conversation {} not found", conversation_id));
  // Only this user's inbox is raised, because the unread count belongs to one membership and the
  // other members' lists do not show it.
  if (auto bumped = bump_inbox(conn, user_id); !bumped) return std::unexpected(bumped.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return {};
}

// Has no separate membership check: the update matches only a current member, and a count of 0
// becomes not found. It takes no conversation lock either, since the pin sits on the caller's own
// row and does not appear on the message pages.
result<void> set_pinned(store::connection& conn, std::int64_t conversation_id, std::int64_t user_id, bool pinned) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto changed = conn.query(set_pinned_sql, {conversation_id, user_id, std::int64_t{pinned}});
  if (!changed) return std::unexpected(changed.error());
  if (changed->affected == 0) return fail(status::not_found, fmt::format("Conversation {} not found", conversation_id));
  if (auto bumped = bump_inbox(conn, user_id); !bumped) return std::unexpected(bumped.error());
  return tx->commit();
}

// Marks the caller as gone but keeps the row and the messages. The order matters: refuse the
// concierge conversation, lock, raise the inboxes, set the leaving time, and only then post the
// line about it.
result<void> leave_conversation(store::connection& conn, std::int64_t conversation_id, std::int64_t user_id,
                                std::int64_t now_ms) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto type = require_member(conn, conversation_id, user_id);
  if (!type) return std::unexpected(type.error());
  if (*type == "system") return fail(status::bad_request, "The concierge conversation cannot be left");
  if (auto locked = lock_conversation(conn, conversation_id); !locked) return std::unexpected(locked.error());
  // While the leaver is still a member: their list loses the conversation, the others' lose them.
  if (auto bumped = bump_member_inboxes(conn, conversation_id); !bumped) return std::unexpected(bumped.error());
  auto left = conn.query(leave_sql, {conversation_id, user_id, now_ms});
  if (!left) return std::unexpected(left.error());
  // Two requests to leave at the same moment can both pass the first check. The second waits for
  // the lock, then finds left_at already set, changes no row and ends as not found, so the line
  // below is posted once.
  if (left->affected == 0) return fail(status::not_found, fmt::format("Conversation {} not found", conversation_id));
  // In a direct conversation nothing is posted, so the other side gets no message about it.
  if (*type == "group") {
    new_message line = text_message(user_id, left_line(conn, user_id));
    // The line carries the leaver's id as its sender, and this type marks it as a notice and not
    // as something they wrote.
    line.type = "system";
    if (auto posted = append_message(conn, conversation_id, line, now_ms); !posted) {
      return std::unexpected(posted.error());
    }
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return {};
}

// Separates a failed query, which is the error of the result, from a user who has no concierge
// conversation yet, which is success with an empty optional.
result<std::optional<std::int64_t>> find_system_conversation(store::connection& conn, std::int64_t user_id) {
  auto found = conn.query(system_of_user_sql, {user_id});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>{found->first().integer(0)};
}

// Returns the user's concierge conversation and creates it with membership and welcome when it is
// missing. It must run inside the caller's transaction, or a failure halfway could leave a
// conversation without its member or its welcome.
result<std::int64_t> ensure_system_conversation(store::connection& conn, std::int64_t user_id, std::int64_t now_ms) {
  auto inserted = conn.query(insert_system_sql, {user_id, std::string(concierge_name), now_ms});
  if (!inserted) return std::unexpected(inserted.error());
  // No row back means that the conversation exists already, perhaps made by another request a
  // moment ago. It is looked up and returned as it is, so the welcome is posted only by the call
  // that did the insert.
  if (inserted->empty()) {
    auto existing = find_system_conversation(conn, user_id);
    if (!existing) return std::unexpected(existing.error());
    if (!*existing) return fail(status::internal, "concierge conversation vanished while it was opened");
    return **existing;
  }
  const std::int64_t id = inserted->first().integer(0);
  // The membership comes before the welcome, so the conversation already has its member when its
  // first message is stored.
  if (auto joined = run(conn, join_sql, {id, user_id, now_ms}); !joined) return std::unexpected(joined.error());
  const new_message welcome = text_message(std::nullopt, std::string(concierge_welcome));
  if (auto posted = append_message(conn, id, welcome, now_ms); !posted) return std::unexpected(posted.error());
  return id;
}

}  // namespace tavelo::messaging
