#pragma once
// The demo organiser's inbox: a dozen direct and group conversations (two pinned, a few unread),
// one long conversation of a few hundred messages to page through, pictures and voice messages,
// and the concierge conversation with event, venue and person cards.
#include <cstdint>

#include "core/error.hpp"
#include "demo/demo_pictures.hpp"
#include "store/database.hpp"

namespace tavelo::demo {

// Runs after the people, venues and events exist.
result<void> seed_messages(store::database& db, std::int64_t organiser_id, const picture_store& pictures,
                           std::int64_t now_ms);

}  // namespace tavelo::demo
