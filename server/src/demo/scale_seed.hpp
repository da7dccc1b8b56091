#pragma once
// The benchmark's data set: the demo accounts and, in the organiser's account, 100 events with
// scale x 1,000 attendees on the first and scale x 100,000 link views over a year.
#include <cstdint>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::demo {

// Seeds only a database without users; answers whether it seeded. Prints its progress.
result<bool> seed_scale_if_empty(store::database& db, std::int64_t now_ms, unsigned scale);

}  // namespace tavelo::demo
