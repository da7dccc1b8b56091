#pragma once
#include "core/clock.hpp"
#include "http/router.hpp"
#include "media/public_urls.hpp"

namespace tavelo::search {

// GET /api/search?q=, GET /api/search/suggestions, and POST /api/search/recent {query, displayName?},
// which the interface sends when the user opens a result.
void add_search_routes(http::router& routes, const clock& time, const media::public_urls& urls);

}  // namespace tavelo::search
