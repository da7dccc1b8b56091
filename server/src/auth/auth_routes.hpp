#pragma once
#include "auth/otp.hpp"
#include "auth/sessions.hpp"
#include "http/router.hpp"

namespace tavelo::auth {

// POST /api/auth/request-otp, verify-otp, refresh and set-password.
void add_auth_routes(http::router& routes, const clock& time, otp_service& otp, session_service& sessions);

}  // namespace tavelo::auth
