#pragma once
// Every route the service answers, in one place: the service and the request fuzzer build the same
// table from it.
#include "analytics/view_recorder.hpp"
#include "auth/otp.hpp"
#include "auth/sessions.hpp"
#include "blasts/blast_routes.hpp"
#include "core/clock.hpp"
#include "http/router.hpp"
#include "media/public_urls.hpp"
#include "orders/order_routes.hpp"
#include "releases/release_folder.hpp"
#include "uploads/upload_service.hpp"
#include "wallet/earnings.hpp"
#include "wallet/payment_provider.hpp"

namespace tavelo::app {

// What the route modules share with the rest of the service; each outlives the router.
struct route_services {
  const clock& time;
  auth::otp_service& otp;
  auth::session_service& sessions;
  media::public_urls& urls;
  analytics::view_recorder& views;
  uploads::upload_service& uploads;
  // Blast limits, the webhook secret and the delivery wake-up; defaults when not given.
  const blasts::blast_config* blasts = nullptr;
  // The published desktop releases; without them the update feed offers none.
  const releases::release_folder* releases = nullptr;
  // The payment service behind the wallet (the local one when not given) and how long sales are held.
  wallet::payment_provider* payments = nullptr;
  std::int64_t wallet_hold_ms = wallet::default_hold_ms;
  // The card payment service behind orders, its webhook secret and the time to pay; without a
  // service, orders that cost money are refused.
  orders::payment_gateway* card_payments = nullptr;
  std::optional<std::string> payment_webhook_secret = std::nullopt;
  std::int64_t order_payment_timeout_ms = orders::default_payment_timeout_ms;
};

http::router make_routes(route_services services);

}  // namespace tavelo::app
