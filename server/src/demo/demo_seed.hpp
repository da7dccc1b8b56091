#pragma once
// Demo data for a first run: an organiser with a year of events, venues, contacts and activity,
// and an administrator, both signed in with their numbers.
#include <cstdint>

#include "core/error.hpp"
#include "demo/demo_pictures.hpp"
#include "store/database.hpp"

namespace tavelo::demo {

inline constexpr const char* organiser_phone = "+15550100100";
inline constexpr const char* administrator_phone = "+15550100999";

// Seeds only an empty database; answers whether it seeded. Pictures go to `pictures`.
result<bool> seed_if_empty(store::database& db, std::int64_t now_ms, const picture_store& pictures);

// The two demo accounts, when the database has no users yet: answers the organiser's id, or
// nothing when users exist.
result<std::optional<std::int64_t>> insert_demo_accounts(store::database& db, std::int64_t now_ms);

}  // namespace tavelo::demo
