#pragma once
// Who may do what with an event. The owner may do everything; team members only what their role
// allows. Anybody else learns nothing, not even that the event exists.
#include <cstdint>
#include <string_view>

#include "core/error.hpp"
#include "events/event.hpp"
#include "store/database.hpp"

namespace tavelo::events {

// What an event-scoped route does, as far as access is concerned.
enum class capability {
  edit_event,          // change the event's own fields
  read_attendees,      // the guest list and its statistics
  check_in,            // check guests in at the door
  read_analytics,      // traffic and marketing figures
  read_revenue,        // money: revenue series and orders
  manage_pricing,      // ticket tiers and their pricing rules
  manage_promo_codes,  // promo codes
  manage_team,         // members, roles and invitations
  manage_geofences,    // geofences and their alerts
  send_blasts,         // text blasts to the event's audience
};

std::string_view name_of(capability what);

// The event when `user_id` may do `what` with it. 404 (as for a missing event) for anybody without
// access to the event; 403 for somebody who has access but whose part does not include `what`.
result<event> load_event_for(store::connection& conn, std::int64_t event_id, std::int64_t user_id, capability what);

}  // namespace tavelo::events
