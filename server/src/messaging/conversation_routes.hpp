#pragma once
#include "core/clock.hpp"
#include "http/router.hpp"

namespace tavelo::messaging {

// GET/POST /api/conversations; GET/POST /api/conversations/{conversationId}/messages (cursor pages,
// newest first); POST .../{conversationId}/read and .../leave; PATCH .../pin and .../unpin;
// DELETE /api/conversations/messages/{messageId}; and GET /media/voice/{file} (voice_sample.hpp).
void add_conversation_routes(http::router& routes, const clock& time);

}  // namespace tavelo::messaging
