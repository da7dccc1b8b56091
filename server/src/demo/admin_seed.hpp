#pragma once
// The administration console's demo: people in every state (blocked, closed, verified), events
// awaiting review beside approved and rejected ones, a post deleted from the console that can still
// be restored, and the audit history of those actions taken by the demo administrator.
#include <cstdint>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::demo {

// Runs last: after the people, events and posts exist.
result<void> seed_administration(store::database& db, std::int64_t now_ms);

}  // namespace tavelo::demo
