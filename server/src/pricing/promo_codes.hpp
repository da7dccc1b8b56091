#pragma once
// Promo codes of an event: unique per event whatever their case, a percentage (1 to 100) or a fixed
// amount of cents off, and a redemption count that the data never lets pass its limit.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::pricing {

// Active and inactive together, oldest first.
result<nlohmann::json> list_promo_codes(store::connection& conn, std::int64_t event_id);

// `code`, `discountType`, `discountValue` (required); `maxUses` (missing or 0: no limit),
// `isActive` (default true), `isPublic` (default false), `expiresAt`.
result<nlohmann::json> create_promo_code(store::connection& conn, std::int64_t event_id, const nlohmann::json& body,
                                         std::int64_t now_ms);

result<nlohmann::json> set_promo_code_active(store::connection& conn, std::int64_t event_id, std::int64_t code_id,
                                             bool active);

result<void> delete_promo_code(store::connection& conn, std::int64_t event_id, std::int64_t code_id);

}  // namespace tavelo::pricing
