#pragma once
// One event's lifetime marketing statistics as a caller may see them, alone or for many events at
// once. Both answers go through the same access check and the same counters, so a dashboard that
// sums many events never disagrees with the event's own page.
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::analytics {

// A dashboard shows at most this many events (the event list's own page), so one request covers
// it; more would let a single request hold a database connection for an unbounded time.
inline constexpr std::size_t max_events_per_stats_request = 100;

// {eventLinkViews, uniqueVisitors, totalRSVPs, totalCheckIns, conversionRate} when the caller may
// read the event's analytics; 404 for an event they cannot see, 403 when their role lacks it.
result<nlohmann::json> event_marketing_stats(store::connection& conn, std::int64_t event_id, std::int64_t user_id);

// The ids of "1,2,3": positive whole numbers, duplicates dropped, first order kept; 400 for
// anything else or for more than max_events_per_stats_request ids.
result<std::vector<std::int64_t>> parse_event_ids(std::string_view text);

// {stats: [{eventId, ...the per-event fields}], unavailable: [ids]}. An event the caller may not
// read is listed as unavailable whether it exists or not, so the answer tells nothing about it.
result<nlohmann::json> many_marketing_stats(store::connection& conn, const std::vector<std::int64_t>& event_ids,
                                            std::int64_t user_id);

}  // namespace tavelo::analytics
