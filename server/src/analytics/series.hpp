#pragma once
// The insight answers, read from roll-ups only: traffic and revenue series over a range, and one
// event's lifetime marketing statistics.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "analytics/rollups.hpp"
#include "analytics/time_range.hpp"
#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::analytics {

// Conversion: RSVPs per unique visitor, in percent, to one decimal; 0 without visitors.
double conversion_rate(std::int64_t rsvps, std::int64_t unique_visitors);

// {data: [{date, views, uniqueVisitors, rsvps, checkIns[, newEvents]}], totals}. Bucket visitors
// come from merged sketches; the range's total is exact (visitors last seen since its start).
// For the owner scope, newEvents counts the owner's events created in each bucket; for an event,
// totals carry conversionRate.
result<nlohmann::json> traffic_series(store::connection& conn, scope s, std::int64_t id, const bucket_plan& plan);

// {data: [{date, grossRevenue, netRevenue, platformFees, transactionCount}], totals}; for the
// owner scope totals also carry avgPerTransaction and avgPerEvent (see series.cpp).
result<nlohmann::json> revenue_series(store::connection& conn, scope s, std::int64_t id, const bucket_plan& plan);

// Owner only: anybody else gets the 404 of a missing event.
result<nlohmann::json> marketing_stats(store::connection& conn, std::int64_t event_id, std::int64_t owner_id);

}  // namespace tavelo::analytics
