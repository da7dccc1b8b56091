#pragma once
// Messages of a conversation: appending one (with the conversation's last-message figures and the
// other members' unread counts in the same transaction), paging back from the newest, and
// deleting one's own. Callers check membership first (see conversations.hpp).
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "messaging/message_cursor.hpp"
#include "store/database.hpp"

namespace tavelo::messaging {

struct new_message {
  std::optional<std::int64_t> sender_id;  // none: the concierge
  std::string type = "text";              // "text", "image", "voice" or "system"
  std::optional<std::string> text;
  std::optional<std::string> media_url;
  std::optional<std::int64_t> duration_ms;  // of a voice message
  // Off for what the reader is looking at as it arrives (the concierge's acknowledgement).
  bool counts_as_unread = true;
};

// A text from a person, or from the concierge when there is no sender.
new_message text_message(std::optional<std::int64_t> sender_id, std::string text);

struct stored_message {
  std::int64_t id = 0;
  std::int64_t created_at = 0;
};

// Inside the caller's transaction. Takes the conversation's row lock, so messages of one
// conversation are stored one at a time and their times never go backwards.
result<stored_message> append_message(store::connection& conn, std::int64_t conversation_id, const new_message& m,
                                      std::int64_t now_ms);

// {"messages" newest first, "hasMore", "nextCursor"}.
result<nlohmann::json> message_page(store::connection& conn, std::int64_t conversation_id,
                                    const std::optional<message_cursor>& after, std::int64_t limit);

// The caller's own message (403 for somebody else's, 404 when it is in none of the caller's
// conversations). Deleting twice changes nothing. Runs its own transaction.
result<void> delete_message(store::connection& conn, std::int64_t message_id, std::int64_t user_id,
                            std::int64_t now_ms);

// The line the conversation list shows for a message.
std::string preview_of(const new_message& m);

}  // namespace tavelo::messaging
