#pragma once
// Teams on the organiser's next events: managers, door staff, a custom role, and invitations that
// still wait for an answer (and one declined), from the generated people.
#include <cstdint>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::demo {

// Runs after the data set (people and events exist).
result<void> seed_teams(store::database& db, std::int64_t organiser_id, std::int64_t now_ms);

}  // namespace tavelo::demo
