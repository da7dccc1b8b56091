#pragma once
// The concierge: the service's own voice in each user's system conversation. It tells people when
// something they follow happens, naming events, venues and people by card token, and only ever
// names what the recipient may see.
#include <cstdint>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "events/event.hpp"
#include "store/database.hpp"

namespace tavelo::messaging {

// Inside the caller's transaction: posts `text` to the user's concierge conversation (created on
// first need) and counts it unread.
result<void> post_concierge(store::connection& conn, std::int64_t user_id, const std::string& text,
                            std::int64_t now_ms);

// Inside the caller's transaction, after the user wrote to the concierge: a short acknowledgement,
// not counted unread (the user is looking at the conversation).
result<void> acknowledge(store::connection& conn, std::int64_t conversation_id, std::int64_t now_ms);

// After an event was created or changed (`before` is none for a new one), once its transaction
// committed: tells the owner's followers when it first became visible to everyone, and the
// followers of its venue when the venue first lists it. Each recipient gets their own small
// transaction; a failed notice is logged and never undoes the change that caused it.
void announce_event(store::connection& conn, const std::optional<events::event>& before, const events::event& after,
                    std::int64_t now_ms);

}  // namespace tavelo::messaging
