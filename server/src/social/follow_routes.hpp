#pragma once
#include "core/clock.hpp"
#include "http/router.hpp"
#include "media/public_urls.hpp"

namespace tavelo::social {

// GET /api/users/{userId}/followers, GET /api/users/{userId}/following,
// POST/DELETE /api/users/{userId}/follow, POST/DELETE /api/venues/{venueId}/follow.
void add_follow_routes(http::router& routes, const clock& time, const media::public_urls& urls);

}  // namespace tavelo::social
