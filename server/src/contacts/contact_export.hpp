#pragma once
// The organiser's contacts as a spreadsheet, in the list's order and with its search.
// POST /api/owner-contacts/export {search?} -> {url, expiresAt, rows, fileName}: a one-time
// download address (GET /api/exports/...) and how many rows it will hold.
#include "core/clock.hpp"
#include "export/export_routes.hpp"
#include "http/router.hpp"
#include "media/public_urls.hpp"

namespace tavelo::contacts {

void add_contact_export_routes(http::router& routes, const clock& time, const media::public_urls& urls);

// The "contacts" kind of download: people met at events first, most recently seen first, then the
// imported contacts, newest first.
exports::export_kind contact_export_kind();

}  // namespace tavelo::contacts
