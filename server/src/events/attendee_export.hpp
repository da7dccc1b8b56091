#pragma once
// The guest list as a spreadsheet: every page, with the list's search and status filter.
// POST /api/events/{id}/attendees/export {search?, status?} -> {url, expiresAt, rows, fileName}:
// a one-time download address (GET /api/exports/...) and how many rows it will hold, so that the
// page can show progress while the file arrives.
#include "core/clock.hpp"
#include "export/export_routes.hpp"
#include "http/router.hpp"
#include "media/public_urls.hpp"

namespace tavelo::events {

void add_attendee_export_routes(http::router& routes, const clock& time, const media::public_urls& urls);

// The "attendees" kind of download: newest first, like the list. Phone and e-mail columns go only
// to the event's owner, whose contacts these people are; team members get the rest.
exports::export_kind attendee_export_kind();

}  // namespace tavelo::events
