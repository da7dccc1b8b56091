/*
 * Assembles the router by passing one table through the feature modules in turn, each given just
 * those shared services it takes. The modules receive mostly references and pointers, so what they
 * point at has to outlive the router. Where blast settings or a wallet payment provider are not
 * given, a static default stands in.
 */
#include "app/routes.hpp"

#include "admin/admin_routes.hpp"
#include "analytics/analytics_routes.hpp"
#include "analytics/link_view_routes.hpp"
#include "app/health_routes.hpp"
#include "auth/auth_routes.hpp"
#include "auth/session_routes.hpp"
#include "blasts/blast_routes.hpp"
#include "contacts/contact_export.hpp"
#include "contacts/contact_routes.hpp"
#include "events/attendee_export.hpp"
#include "events/event_routes.hpp"
#include "export/export_routes.hpp"
#include "geofences/geofence_routes.hpp"
#include "media/media_routes.hpp"
#include "messaging/conversation_routes.hpp"
#include "notifications/notification_routes.hpp"
#include "orders/order_routes.hpp"
#include "pricing/pricing_routes.hpp"
#include "releases/release_routes.hpp"
#include "search/search_routes.hpp"
#include "social/social_routes.hpp"
#include "team/team_routes.hpp"
#include "uploads/upload_routes.hpp"
#include "users/public_profile_routes.hpp"
#include "users/user_routes.hpp"
#include "venues/venue_routes.hpp"
#include "wallet/wallet_routes.hpp"

namespace tavelo::app {

http::router make_routes(route_services s) {
  http::router routes;
  add_health_routes(routes);
  auth::add_auth_routes(routes, s.time, s.otp, s.sessions);
  auth::add_session_routes(routes, s.time);
  users::add_user_routes(routes, s.time);
  events::add_event_routes(routes, s.time, s.urls);
  // The wallet hold time goes to the orders module, not to the wallet routes. The values are
  // positional and both times are in milliseconds: payment timeout first, then hold.
  orders::add_order_routes(routes, s.time,
                           {s.card_payments, s.payment_webhook_secret, s.order_payment_timeout_ms, s.wallet_hold_ms});
  pricing::add_pricing_routes(routes, s.time);
  venues::add_venue_routes(routes, s.urls);
  contacts::add_contact_routes(routes, s.time);
  analytics::add_analytics_routes(routes, s.time);
  analytics::add_link_view_routes(routes, s.time, s.views);
  media::add_media_routes(routes);
  uploads::add_upload_routes(routes, s.uploads);
  geofences::add_geofence_routes(routes, s.time);
  social::add_social_routes(routes, s.time, s.urls, s.uploads.storage());
  team::add_team_routes(routes, s.time);
  events::add_attendee_export_routes(routes, s.time, s.urls);
  contacts::add_contact_export_routes(routes, s.time, s.urls);
  exports::add_export_routes(routes, s.time, {events::attendee_export_kind(), contacts::contact_export_kind()});
  // Static because a handler may use the settings long after this function has returned.
  static const blasts::blast_config default_blast_config;
  // Both branches are lvalues of one type, so the module gets the caller's own object, not a copy.
  blasts::add_blast_routes(routes, s.time, s.blasts ? *s.blasts : default_blast_config);
  messaging::add_conversation_routes(routes, s.time);
  users::add_public_profile_routes(routes, s.sessions);
  admin::add_admin_routes(routes, s.time);
  notifications::add_notification_routes(routes);
  search::add_search_routes(routes, s.time, s.urls);
  // Built on the first call even when the caller brings a provider; routers made without one share
  // it.
  static const auto default_payments = wallet::make_local_provider(wallet::default_step_ms);
  wallet::add_wallet_routes(routes, s.time, s.payments ? *s.payments : *default_payments);
  // Passed on as a pointer, since null is a valid value here: no releases.
  releases::add_release_routes(routes, s.releases, s.urls);
  return routes;
}

}  // namespace tavelo::app
