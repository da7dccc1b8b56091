#pragma once
#include "http/router.hpp"

namespace tavelo::contacts {

// GET /api/owner-contacts?page=&limit=&search=: everyone who joined any of the caller's events,
// most recently seen first.
void add_contact_routes(http::router& routes);

}  // namespace tavelo::contacts
