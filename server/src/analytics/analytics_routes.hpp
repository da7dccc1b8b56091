#pragma once
#include "core/clock.hpp"
#include "http/router.hpp"

namespace tavelo::analytics {

// GET /api/analytics/dashboard/timeseries, /revenue/timeseries, /events/{id}/timeseries,
// /events/{id}/revenue/timeseries and /events/{id}/marketing/stats (event paths for those who may read
// the event's analytics), and /marketing-stats?eventIds=1,2,3 for many events in one answer.
void add_analytics_routes(http::router& routes, const clock& time);

}  // namespace tavelo::analytics
