#pragma once
// The administration console's endpoints under /api/admin: only for administrators, everybody
// else gets 403 on every path.
#include "core/clock.hpp"
#include "http/router.hpp"

namespace tavelo::admin {

void add_admin_routes(http::router& routes, const clock& time);

}  // namespace tavelo::admin
