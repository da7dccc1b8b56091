#pragma once
#include "analytics/view_recorder.hpp"
#include "core/clock.hpp"
#include "http/router.hpp"

namespace tavelo::analytics {

// POST /api/public/events/{id}/view {visitorId}: a view of an event's public page, without
// sign-in, throttled per client address.
void add_link_view_routes(http::router& routes, const clock& time, view_recorder& views);

}  // namespace tavelo::analytics
