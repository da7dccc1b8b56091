#pragma once
#include "core/clock.hpp"
#include "http/router.hpp"
#include "media/public_urls.hpp"

namespace tavelo::events {

// GET/POST /api/events, GET /api/events/my-events, GET/PATCH /api/events/{id},
// POST /api/events/{id}/rsvp, GET /api/events/{id}/attendees, POST /api/events/{id}/check-ins.
void add_event_routes(http::router& routes, const clock& time, const media::public_urls& urls);

}  // namespace tavelo::events
