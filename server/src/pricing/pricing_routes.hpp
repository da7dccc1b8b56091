#pragma once
#include "core/clock.hpp"
#include "http/router.hpp"

namespace tavelo::pricing {

// GET/POST /api/events/{id}/pricing/tiers, DELETE /api/events/{id}/pricing/tiers/{tierId},
// POST /api/events/{id}/pricing/tiers/{tierId}/pricing,
// DELETE /api/events/{id}/pricing/tiers/{tierId}/pricing/{ruleId},
// GET/POST /api/events/{id}/promo-codes, PATCH/DELETE /api/events/{id}/promo-codes/{codeId}.
void add_pricing_routes(http::router& routes, const clock& time);

}  // namespace tavelo::pricing
