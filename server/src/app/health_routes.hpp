#pragma once
#include "http/router.hpp"

namespace tavelo::app {

// GET /api/health: an unauthenticated answer for load balancers and start-up checks.
void add_health_routes(http::router& routes);

}  // namespace tavelo::app
