#pragma once
// Who may do what with an event. The owner may do everything; team members only what their role
// allows. Anybody else learns nothing, not even that the event exists.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
  read_team,           // who is on the team, in which role
};

inline constexpr capability all_capabilities[] = {
    capability::edit_event,         capability::read_attendees, capability::check_in,
    capability::read_analytics,     capability::read_revenue,   capability::manage_pricing,
    capability::manage_promo_codes, capability::manage_team,    capability::manage_geofences,
    capability::send_blasts,        capability::read_team,
};

// What a person may do, in words ("check guests in").
std::string_view name_of(capability what);
// The name a role's permission list uses on the wire ("check_in").
std::string_view key_of(capability what);
std::optional<capability> capability_named(std::string_view key);

// A role's capabilities, one bit each, as stored with the role.
using permission_set = std::int64_t;
permission_set permission_of(capability what);
permission_set every_permission();
std::vector<std::string> permission_keys(permission_set set);

// The roles every event's team starts with. The first is the owner's.
struct role_template {
  std::string_view name;
  permission_set permissions;
};
std::span<const role_template> default_roles();

// The event when `user_id` may do `what` with it. 404 (as for a missing event) for anybody without
// access to the event; 403 for somebody who has access but whose part does not include `what`.
result<event> load_event_for(store::connection& conn, std::int64_t event_id, std::int64_t user_id, capability what);

// The same check for a write, run inside the caller's write transaction: the caller's place on the
// team is locked first and read after, so that a removal or a change of role either commits before
// the check (which then sees it) or waits until the write has committed. Checked once before the
// transaction instead, a member removed in between would still write.
result<event> lock_event_for(store::connection& conn, std::int64_t event_id, std::int64_t user_id, capability what);

// The event when the caller may read it: a public event, or one they own or help run.
result<event> load_readable_event(store::connection& conn, std::int64_t event_id, std::int64_t user_id);

}  // namespace tavelo::events
