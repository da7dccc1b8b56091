#pragma once
#include "auth/sessions.hpp"
#include "http/router.hpp"

namespace tavelo::users {

// GET /api/users/{userId}/public: what anybody may read about a person (never the phone number or
// e-mail address). Open to callers without a session; a valid bearer token only adds whether the
// caller follows them.
void add_public_profile_routes(http::router& routes, auth::session_service& sessions);

}  // namespace tavelo::users
