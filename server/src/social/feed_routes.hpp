#pragma once
#include "core/clock.hpp"
#include "http/router.hpp"
#include "media/public_urls.hpp"

namespace tavelo::social {

// GET /api/feed?tab=foryou|following&page&limit, GET /api/users/{userId}/posts?page&limit.
void add_feed_routes(http::router& routes, const clock& time, const media::public_urls& urls);

}  // namespace tavelo::social
