/*
 * Keeps one counter per user that rises when their conversation list changes, and reads the
 * versions a poll compares. The bumps write in whatever transaction the caller holds open, while
 * the two readers change nothing. A failed query comes back as its error, so a caller can stop
 * before committing a change whose version did not rise.
 */
#include "messaging/inbox_version.hpp"

#include <fmt/format.h>

namespace tavelo::messaging {
namespace {

constexpr std::string_view inbox_version_sql = "SELECT version FROM inbox_versions WHERE user_id = $1";
// Raised inside the statement rather than read and written back, so two bumps at once both count.
// A missing row reads as 0, the first bump stores 1 and the next 2, so even the first change
// shows.
constexpr std::string_view bump_inbox_sql =
    "INSERT INTO inbox_versions (user_id, version) VALUES ($1, 1)"
    " ON CONFLICT (user_id) DO UPDATE SET version = inbox_versions.version + 1";
constexpr std::string_view bump_member_inboxes_sql =
    "INSERT INTO inbox_versions (user_id, version)"
    " SELECT user_id, 1 FROM conversation_members WHERE conversation_id = $1 AND left_at IS NULL ORDER BY user_id"
    " ON CONFLICT (user_id) DO UPDATE SET version = inbox_versions.version + 1";
// No row comes back for an unknown conversation, a stranger or a member who left, so the caller
// cannot tell them apart.
constexpr std::string_view member_conversation_version_sql =
    "SELECT c.version FROM conversation_members m JOIN conversations c ON c.id = m.conversation_id"
    " WHERE m.conversation_id = $1 AND m.user_id = $2 AND m.left_at IS NULL";

}  // namespace

result<std::int64_t> inbox_version(store::connection& conn, std::int64_t user_id) {
  auto found = conn.query(inbox_version_sql, {user_id});
  if (!found) return std::unexpected(found.error());
  return found->empty() ? std::int64_t{0} : found->first().integer(0);
}

result<void> bump_inbox(store::connection& conn, std::int64_t user_id) {
  auto done = conn.query(bump_inbox_sql, {user_id});
  if (!done) return std::unexpected(done.error());
  return {};
}

result<void> bump_member_inboxes(store::connection& conn, std::int64_t conversation_id) {
  auto done = conn.query(bump_member_inboxes_sql, {conversation_id});
  if (!done) return std::unexpected(done.error());
  return {};
}

result<std::int64_t> member_conversation_version(store::connection& conn, std::int64_t conversation_id,
                                                 std::int64_t user_id) {
  auto found = conn.query(member_conversation_version_sql, {conversation_id, user_id});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return fail(status::not_found, fmt::format("Conversation {} not found", conversation_id));
  return found->first().integer(0);
}

}  // namespace tavelo::messaging
