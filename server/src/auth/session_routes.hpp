#pragma once
#include "core/clock.hpp"
#include "http/router.hpp"

namespace tavelo::auth {

// GET /api/auth/sessions: the caller's signed-in devices. DELETE /api/auth/sessions/{sessionId}:
// signs one of the others out at once.
void add_session_routes(http::router& routes, const clock& time);

}  // namespace tavelo::auth
