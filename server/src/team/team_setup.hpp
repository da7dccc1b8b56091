#pragma once
// An event's team comes into being on first use: the default roles, and the owner as a member of
// the owner's role. Every change to a team first takes that team's lock, so that rules read
// before a write (team size, one invitation per person, a role still empty) hold until commit.
#include <cstdint>

#include "core/error.hpp"
#include "events/event.hpp"
#include "store/database.hpp"

namespace tavelo::team {

// Sets the team up if it is not yet; runs inside a write transaction.
result<void> ensure_team(store::connection& conn, const events::event& e, std::int64_t now_ms);
// The same for readers, who hold no write transaction: opens one only when the team is missing.
result<void> ensure_team_for_read(store::connection& conn, const events::event& e, std::int64_t now_ms);
// Locks the event's team row until the transaction ends.
result<void> lock_team(store::connection& conn, std::int64_t event_id);

// Runs a statement whose rows are not needed.
result<void> run(store::connection& conn, std::string_view sql, std::initializer_list<store::value> params);

}  // namespace tavelo::team
