#pragma once
// Creating and editing events.
#include <cstdint>

#include "core/error.hpp"
#include "events/event.hpp"
#include "events/event_input.hpp"
#include "store/database.hpp"

namespace tavelo::events {

// A status other than draft is a move out of draft, reviewed like any other (event_status.hpp).
result<event> create_event(store::connection& conn, std::int64_t owner_id, const event_fields& fields,
                           std::int64_t now_ms);

// The owner, or a team member whose role edits the event (404 for anybody else); an end before the
// start is a 400 after the change is applied; a status the event cannot move to is a 409.
result<event> update_event(store::connection& conn, std::int64_t event_id, std::int64_t user_id,
                           const event_fields& fields, std::int64_t now_ms);

}  // namespace tavelo::events
