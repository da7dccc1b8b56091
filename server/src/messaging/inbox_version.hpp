#pragma once
// Versions of what a poll reads, so an unchanged inbox or conversation is recognised after one
// indexed read. Each write that changes a user's conversation list raises that user's inbox version
// inside its own transaction, after taking the conversation's row lock: the change and the new
// version become visible together, so a poll can never see the old version with the new list.
#include <cstdint>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::messaging {

// The user's inbox version; 0 before anything ever changed it.
result<std::int64_t> inbox_version(store::connection& conn, std::int64_t user_id);

// Inside the caller's transaction.
result<void> bump_inbox(store::connection& conn, std::int64_t user_id);
// Every present member of the conversation, in user order, so two transactions raising the
// versions of overlapping member sets wait for each other instead of deadlocking.
result<void> bump_member_inboxes(store::connection& conn, std::int64_t conversation_id);

// The conversation's version when the user is a member, else 404: the membership check and the
// version in one read. The version rises with every write to the conversation.
result<std::int64_t> member_conversation_version(store::connection& conn, std::int64_t conversation_id,
                                                 std::int64_t user_id);

}  // namespace tavelo::messaging
