#pragma once
// Conversations and who is in them. Only a member who has not left reads or writes a conversation;
// to anybody else it does not exist (404), so ids reveal nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::messaging {

// A group chat, not a broadcast: text blasts reach audiences.
inline constexpr std::size_t max_group_members = 50;
inline constexpr std::size_t max_conversation_name_chars = 100;

// The conversation's type when the user is a member, else 404.
result<std::string> require_member(store::connection& conn, std::int64_t conversation_id, std::int64_t user_id);

// Takes the conversation's row lock for the rest of the transaction and answers its last message
// time. Every write to a conversation takes it first, so writes to one conversation (and their
// counts) happen one after another while different conversations never wait on each other.
result<std::optional<std::int64_t>> lock_conversation(store::connection& conn, std::int64_t conversation_id);

// The user's conversations as the inbox lists them: concierge first, then pinned, then newest.
result<nlohmann::json> list_conversations(store::connection& conn, std::int64_t user_id);
// One conversation as the list shows it, or 404 for a non-member.
result<nlohmann::json> conversation_json(store::connection& conn, std::int64_t conversation_id, std::int64_t user_id);

// Two people share one direct conversation: asking again answers the same one. With a name, or
// more than one other person, a new group. Members must exist (400). Runs its own transaction.
result<std::int64_t> create_conversation(store::connection& conn, std::int64_t creator_id,
                                         std::vector<std::int64_t> member_ids, const std::optional<std::string>& name,
                                         std::int64_t now_ms);

// Each runs its own transaction; 404 for a non-member.
result<void> mark_read(store::connection& conn, std::int64_t conversation_id, std::int64_t user_id);
result<void> set_pinned(store::connection& conn, std::int64_t conversation_id, std::int64_t user_id, bool pinned);
// The concierge conversation cannot be left (400); it is where the service talks to its user.
result<void> leave_conversation(store::connection& conn, std::int64_t conversation_id, std::int64_t user_id,
                                std::int64_t now_ms);

// The user's concierge conversation, when it was ever needed.
result<std::optional<std::int64_t>> find_system_conversation(store::connection& conn, std::int64_t user_id);
// Inside the caller's transaction: the concierge conversation, created (with its welcome) on first
// need. Two requests creating it at once meet at the unique owner column and share one.
result<std::int64_t> ensure_system_conversation(store::connection& conn, std::int64_t user_id, std::int64_t now_ms);

}  // namespace tavelo::messaging
