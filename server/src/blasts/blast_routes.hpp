#pragma once
// GET/POST /api/text-blasts and GET /api/text-blasts/recipient-count: blasts to all of the
// caller's contacts. GET/POST /api/events/{eventId}/text-blasts and GET .../recipient-count?audience=:
// blasts to part of an event's guest list, for those whose role may send them. POST /api/sms/inbound:
// the provider's webhook for replies (STOP and START), checked by a shared secret.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "http/router.hpp"

namespace tavelo::blasts {

struct blast_config {
  // Messages an organiser may send in 24 hours; a blast past it is refused whole.
  std::int64_t daily_cap = 20'000;
  // The provider signs its webhook calls with this; without one the webhook answers 503.
  std::optional<std::string> webhook_secret;
  // Called after a blast is recorded, to start its delivery without waiting for a poll.
  std::function<void()> on_recorded;
};

void add_blast_routes(http::router& routes, const clock& time, const blast_config& config);

}  // namespace tavelo::blasts
