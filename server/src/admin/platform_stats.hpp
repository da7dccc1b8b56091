#pragma once
// The console's overview: platform figures from the trigger-kept counters, and the recent
// activity (people joining, events created, administrative actions) from three newest-first index
// ranges merged by time.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::admin {

result<nlohmann::json> platform_stats(store::connection& conn, std::int64_t now_ms);

// The newest `limit` entries: {id, type, title, subtitle, createdAt}.
result<nlohmann::json> recent_activity(store::connection& conn, std::int64_t limit);

}  // namespace tavelo::admin
