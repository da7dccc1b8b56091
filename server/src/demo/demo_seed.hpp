#pragma once
// Demo data for a first run: an organiser and an administrator, signed in with their numbers.
#include <cstdint>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::demo {

inline constexpr const char* organiser_phone = "+15550100100";
inline constexpr const char* administrator_phone = "+15550100999";

// Seeds only an empty database; answers whether it seeded.
result<bool> seed_if_empty(store::database& db, std::int64_t now_ms);

}  // namespace tavelo::demo
