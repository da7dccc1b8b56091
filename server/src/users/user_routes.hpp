#pragma once
#include "core/clock.hpp"
#include "http/router.hpp"
#include "store/database.hpp"

namespace tavelo::users {

// GET/PATCH /api/auth/me, PUT /api/users/profile, GET /api/users/check-username/{userName}.
void add_user_routes(http::router& routes, const clock& time);

}  // namespace tavelo::users
