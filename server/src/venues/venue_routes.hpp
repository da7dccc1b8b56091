#pragma once
#include "http/router.hpp"
#include "media/public_urls.hpp"

namespace tavelo::venues {

// GET /api/venues[?myVenues=true], GET /api/venues/{id}, GET /api/venues/{id}/events.
void add_venue_routes(http::router& routes, const media::public_urls& urls);

}  // namespace tavelo::venues
