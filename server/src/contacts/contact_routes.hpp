#pragma once
#include "core/clock.hpp"
#include "http/router.hpp"

namespace tavelo::contacts {

// GET /api/owner-contacts?page=&limit=&search=: everyone who joined any of the caller's events,
// most recently seen first, then the contacts the caller imported.
// POST /api/owner-contacts/import/preview {csv, defaultCountry}: the file read and checked, nothing
// written: contactCount, duplicatesMerged, the first rows, rejectedCount and the rejected lines.
// POST /api/owner-contacts/import {csv, defaultCountry}: the same check, then every contact
// written in one transaction; answers added, completed, alreadyContacts, duplicatesMerged and
// rejectedCount.
void add_contact_routes(http::router& routes, const clock& time);

}  // namespace tavelo::contacts
