#pragma once
// The demo organiser's notifications (every type, a burst gathered into one line, some read), a
// few people whose names carry accents and other scripts, recent searches, and the search index
// folded once so that the first search answers at once.
#include <cstdint>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::demo {

// Runs last: it reads the organiser's events, posts and conversations.
result<void> seed_notifications_and_search(store::database& db, std::int64_t organiser_id, std::int64_t now_ms);

}  // namespace tavelo::demo
