#pragma once
// What an order costs when it names a ticket tier or a promo code. Both run inside the order's
// transaction, so a tier's capacity and a code's uses hold however many orders arrive at once.
#include <cstdint>
#include <string_view>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::orders {

// The price of one ticket of an active tier of the event: the newest pricing rule in force now,
// else the tier's own price. Locks the tier's row, then refuses when `quantity` more tickets would
// pass its capacity (counting paid orders and pending ones still within their time to pay).
result<std::int64_t> take_tier_tickets(store::connection& conn, std::int64_t event_id, std::int64_t tier_id,
                                       std::int64_t quantity, std::int64_t now_ms);

struct redeemed_code {
  std::int64_t code_id = 0;
  std::int64_t discount_cents = 0;
};

// Counts one use of the event's code (typed in any case) and answers what it takes off `gross_cents`:
// a percentage rounded to the nearest cent, or a fixed amount, never more than the price.
result<redeemed_code> redeem_promo_code(store::connection& conn, std::int64_t event_id, std::string_view code,
                                        std::int64_t gross_cents, std::int64_t now_ms);

// The use of a code taken by an order that was never paid.
result<void> give_back_promo_use(store::connection& conn, std::int64_t code_id);

}  // namespace tavelo::orders
