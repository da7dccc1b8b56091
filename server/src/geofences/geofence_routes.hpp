#pragma once
#include "core/clock.hpp"
#include "http/router.hpp"

namespace tavelo::geofences {

// GET/POST /api/geofences, PATCH/DELETE /api/geofences/{id}, PATCH /api/geofences/{id}/toggle,
// GET /api/geofences/{id}/alerts.
void add_geofence_routes(http::router& routes, const clock& time);

}  // namespace tavelo::geofences
