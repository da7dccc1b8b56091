#include "events/event_access.hpp"

namespace tavelo::events {

std::string_view name_of(capability what) {
  switch (what) {
    case capability::edit_event:
      return "edit the event";
    case capability::read_attendees:
      return "see the guest list";
    case capability::check_in:
      return "check guests in";
    case capability::read_analytics:
      return "see the analytics";
    case capability::read_revenue:
      return "see the revenue";
    case capability::manage_pricing:
      return "change the pricing";
    case capability::manage_promo_codes:
      return "change the promo codes";
    case capability::manage_team:
      return "change the team";
    case capability::manage_geofences:
      return "change the geofences";
    case capability::send_blasts:
      return "send text blasts";
  }
  return "do this";
}

result<event> load_event_for(store::connection& conn, std::int64_t event_id, std::int64_t user_id, capability what) {
  (void)what;  // only the owner has access until events have teams
  return load_owned_event(conn, event_id, user_id);
}

}  // namespace tavelo::events
