#pragma once
// The social layer of the demo: a few hundred of the generated people with a follow graph, posts
// spread over the last months with likes and comments, and the organiser at the centre of it
// (following some, followed by many, with posts of their own about their events).
#include <cstdint>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::demo {

// Runs after the data set (people, venues, events and attendees exist); adds no media.
result<void> seed_social(store::database& db, std::int64_t organiser_id, std::int64_t now_ms);

}  // namespace tavelo::demo
