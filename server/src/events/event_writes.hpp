#pragma once
// Creating and editing events.
#include <cstdint>

#include "core/error.hpp"
#include "events/event.hpp"
#include "events/event_input.hpp"
#include "store/database.hpp"

namespace tavelo::events {

result<event> create_event(store::connection& conn, std::int64_t owner_id, const event_fields& fields,
                           std::int64_t now_ms);

// Owner only (404 for anybody else); an end before the start is a 400 after the change is applied.
result<event> update_event(store::connection& conn, std::int64_t event_id, std::int64_t user_id,
                           const event_fields& fields, std::int64_t now_ms);

}  // namespace tavelo::events
