/*
 * Stores, pages and deletes the messages of a conversation, keeping the figures derived from them
 * in step. Appending and deleting both take the conversation's row lock before they write and
 * raise the members' inbox versions after, so the list, the unread counts and the versions change
 * together. Appending relies on the caller's transaction, while deleting opens and commits its
 * own. Paging takes no lock: it walks back from the newest message, and a cursor made from the
 * last row of one page starts the next.
 */
#include "messaging/messages.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "messaging/card_tokens.hpp"
#include "messaging/conversations.hpp"
#include "messaging/inbox_version.hpp"
#include "notifications/notices.hpp"

namespace tavelo::messaging {
namespace {

// One line of the conversation list; the list cuts it shorter still.
constexpr std::size_t max_preview_bytes = 120;

constexpr std::string_view insert_message_sql =
    "INSERT INTO messages (conversation_id, sender_id, type, text, media_url, media_duration_ms, created_at)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id";
constexpr std::string_view record_last_message_sql =
    "UPDATE conversations SET last_message_id = $2, last_message_at = $3, last_message_preview = $4 WHERE id = $1";
// A sender of 0 (the concierge) is nobody, so every member counts it.
constexpr std::string_view count_unread_sql =
    "UPDATE conversation_members SET unread_count = unread_count + 1"
    " WHERE conversation_id = $1 AND user_id <> $2 AND left_at IS NULL";

// message_json reads these columns by position, 0 to 9, so the order here and the indexes there
// must change together. The left join keeps messages without a sender, whose user columns are then
// null.
#define TAVELO_MESSAGE_COLUMNS                                                                \
  "SELECT m.id, m.sender_id, m.type, m.text, m.media_url, m.media_duration_ms, m.created_at," \
  " m.deleted_at, u.user_name, u.first_name FROM messages m LEFT JOIN users u ON u.id = m.sender_id"
constexpr std::string_view newest_page_sql =
    TAVELO_MESSAGE_COLUMNS " WHERE m.conversation_id = $1 ORDER BY m.created_at DESC, m.id DESC LIMIT $2";
// Compares time first and id only on a tie: after a cursor of (1000, 7), the message (1000, 6)
// follows but (1000, 8) does not. The sort uses the same two keys, otherwise pages would skip or
// repeat messages that share a time.
constexpr std::string_view older_page_sql = TAVELO_MESSAGE_COLUMNS
    " WHERE m.conversation_id = $1 AND (m.created_at, m.id) < ($2, $3)"
    " ORDER BY m.created_at DESC, m.id DESC LIMIT $4";
#undef TAVELO_MESSAGE_COLUMNS

constexpr std::string_view message_owner_sql =
    "SELECT conversation_id, sender_id, deleted_at FROM messages WHERE id = $1";
// The row stays, so the page still shows a deleted message in its place. The deleted_at condition
// keeps the first deletion time when the same message is deleted again.
constexpr std::string_view wipe_message_sql =
    "UPDATE messages SET deleted_at = $2, text = NULL, media_url = NULL WHERE id = $1 AND deleted_at IS NULL";
// The list must not keep showing the words of a deleted last message.
constexpr std::string_view clear_preview_sql =
    "UPDATE conversations SET last_message_preview = NULL WHERE id = $1 AND last_message_id = $2";

nlohmann::json text_or_null(const store::row& r, std::size_t i) {
  return r.is_null(i) ? nlohmann::json(nullptr) : nlohmann::json(r.text(i));
}

nlohmann::json message_json(const store::row& r) {
  const bool deleted = !r.is_null(7);
  nlohmann::json sender = nullptr;
  if (!r.is_null(1)) sender = {{"userName", text_or_null(r, 8)}, {"firstName", text_or_null(r, 9)}};
  nlohmann::json metadata = nullptr;
  // Wiping a message leaves its duration in the row, so the deleted check is what hides it. Stored
  // milliseconds go out as seconds: 1500 becomes 1.5.
  if (!deleted && !r.is_null(5)) metadata = {{"duration", static_cast<double>(r.integer(5)) / 1000.0}};
  return {{"id", r.integer(0)},
          {"senderId", r.is_null(1) ? nlohmann::json(nullptr) : nlohmann::json(r.integer(1))},
          {"type", r.text(2)},
          {"text", deleted ? nlohmann::json(nullptr) : text_or_null(r, 3)},
          {"mediaUrl", deleted ? nlohmann::json(nullptr) : text_or_null(r, 4)},
          {"mediaMetadata", metadata},
          {"createdAt", calendar::iso_utc(r.integer(6))},
          {"sender", sender},
          {"isDeleted", deleted}};
}

// Cuts at a character boundary: a UTF-8 continuation byte never starts the cut.
std::string shorten(std::string text) {
  if (text.size() <= max_preview_bytes) return text;
  // The text is longer than the limit here, so index 120 exists. If a three-byte character fills
  // bytes 119 to 121, byte 120 is a continuation byte and the cut moves back to 119, dropping the
  // whole character. The dots come on top of the limit, so a preview can reach 123 bytes.
  std::size_t cut = max_preview_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text + "...";
}

}  // namespace

// The type and the unread flag keep their defaults: "text", and counted as unread.
new_message text_message(std::optional<std::int64_t> sender_id, std::string text) {
  new_message m;
  m.sender_id = sender_id;
  m.text = std::move(text);
  return m;
}

std::string preview_of(const new_message& m) {
  if (m.type == "image") return "Photo";
  if (m.type == "voice") return "Voice message";
  // Card tokens are taken out before shortening, so the cut never leaves half a token in the
  // preview. A message with nothing else in it, or with no text, falls through to the fixed
  // wording below.
  std::string words = without_card_tokens(m.text.value_or(""));
  std::replace(words.begin(), words.end(), '\n', ' ');
  if (words.empty()) return "Shared a card";
  return shorten(std::move(words));
}

result<stored_message> append_message(store::connection& conn, std::int64_t conversation_id, const new_message& m,
                                      std::int64_t now_ms) {
  // Must come before the insert: the last message time read here stays current only while the lock
  // is held, and created_at is built on it. With a last time of 1000 and a clock at 990, the
  // message is stored at 1000.
  auto last_at = lock_conversation(conn, conversation_id);
  if (!last_at) return std::unexpected(last_at.error());
  // Two servers' clocks may disagree by a little; a conversation's times still only move forward,
  // which is what keeps a cursor from skipping a message stored later with an earlier time.
  const std::int64_t created_at = std::max(now_ms, last_at->value_or(0));
  auto inserted =
      conn.query(insert_message_sql, {conversation_id, store::nullable(m.sender_id), m.type, store::nullable(m.text),
                                      store::nullable(m.media_url), store::nullable(m.duration_ms), created_at});
  if (!inserted) return std::unexpected(inserted.error());
  const std::int64_t id = inserted->first().integer(0);
  if (auto done = conn.query(record_last_message_sql, {conversation_id, id, created_at, preview_of(m)}); !done) {
    return std::unexpected(done.error());
  }
  if (m.counts_as_unread) {
    if (auto done = conn.query(count_unread_sql, {conversation_id, m.sender_id.value_or(0)}); !done) {
      return std::unexpected(done.error());
    }
  }
  if (auto bumped = bump_member_inboxes(conn, conversation_id); !bumped) return std::unexpected(bumped.error());
  // Notices go out only for a person's message that counts as unread. Otherwise an empty success
  // takes the call's place, so the check below passes. They carry created_at, not now_ms, to agree
  // with the stored message.
  auto told = m.sender_id && m.counts_as_unread ? notifications::raise_to_conversation_members(
                                                      conn, conversation_id,
                                                      {notifications::kind::chat,
                                                       0,
                                                       m.sender_id,
                                                       {notifications::subject_kind::conversation, conversation_id},
                                                       preview_of(m)},
                                                      created_at)
                                                : result<void>{};
  if (!told) return std::unexpected(told.error());
  return stored_message{id, created_at};
}

result<nlohmann::json> message_page(store::connection& conn, std::int64_t conversation_id,
                                    const std::optional<message_cursor>& after, std::int64_t limit) {
  // One row past the page says whether an older page exists.
  auto rows = after ? conn.query(older_page_sql, {conversation_id, after->created_at, after->id, limit + 1})
                    : conn.query(newest_page_sql, {conversation_id, limit + 1});
  if (!rows) return std::unexpected(rows.error());
  // With a limit of 20 the query asks for 21 rows: 21 back means an older page exists, and the
  // extra row is dropped. The limit must be at least 1, so that a row remains to build the cursor
  // from.
  const bool has_more = static_cast<std::int64_t>(rows->rows.size()) > limit;
  if (has_more) rows->rows.pop_back();
  nlohmann::json messages = nlohmann::json::array();
  for (const auto& r : rows->rows) messages.push_back(message_json(r));
  nlohmann::json next = nullptr;
  if (has_more) {
    // Read after the extra row is gone, so the cursor names the last message the client received
    // and the dropped one opens the next page.
    const auto& last = rows->rows.back();
    next = encode_cursor({last.integer(6), last.integer(0)});
  }
  return nlohmann::json{{"messages", std::move(messages)}, {"hasMore", has_more}, {"nextCursor", next}};
}

result<void> delete_message(store::connection& conn, std::int64_t message_id, std::int64_t user_id,
                            std::int64_t now_ms) {
  auto not_found = [&] { return fail(status::not_found, fmt::format("Message {} not found", message_id)); };
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto found = conn.query(message_owner_sql, {message_id});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return not_found();
  const std::int64_t conversation_id = found->first().integer(0);
  // Membership is checked before ownership, and answers with the same words as a missing message,
  // so an outsider never gets the 403 that would confirm the id exists.
  if (auto member = require_member(conn, conversation_id, user_id); !member) return not_found();
  // A concierge message has no sender, which equals no user id, so nobody can delete it.
  if (found->first().optional_integer(1) != user_id) {
    return fail(status::forbidden, "You can only delete your own messages");
  }
  // Taken before the wipe so that no append can change which message is last between the wipe and
  // the preview update.
  if (auto locked = lock_conversation(conn, conversation_id); !locked) return std::unexpected(locked.error());
  auto wiped = conn.query(wipe_message_sql, {message_id, now_ms});
  if (!wiped) return std::unexpected(wiped.error());
  // Matches nothing unless this message is still the last one. Only the preview goes: the last
  // message's id and time stay, so later messages are still timed from it.
  if (auto cleared = conn.query(clear_preview_sql, {conversation_id, message_id}); !cleared) {
    return std::unexpected(cleared.error());
  }
  if (auto bumped = bump_member_inboxes(conn, conversation_id); !bumped) return std::unexpected(bumped.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return {};
}

}  // namespace tavelo::messaging
