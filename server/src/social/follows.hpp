#pragma once
// Following people and venues. Following twice or unfollowing what is not followed changes nothing;
// the counters on both ends move with the follow row in one transaction.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "media/public_urls.hpp"
#include "store/database.hpp"

namespace tavelo::social {

struct follow_state {
  bool following = false;
  std::int64_t total_followers = 0;  // of the user or venue followed
};

// 404 for an unknown user, 400 for oneself. Runs its own transaction.
result<follow_state> set_user_follow(store::connection& conn, std::int64_t follower_id, std::int64_t user_id,
                                     bool follow, std::int64_t now_ms);
// 404 for an unknown venue. Runs its own transaction.
result<follow_state> set_venue_follow(store::connection& conn, std::int64_t follower_id, std::int64_t venue_id,
                                      bool follow, std::int64_t now_ms);

// {"totalFollowers", "userFollowers"}: newest first, 404 for an unknown user.
result<nlohmann::json> list_followers(store::connection& conn, std::int64_t user_id);
// {"totalFollowing", "followingUsers", "followingVenues"}: newest first, 404 for an unknown user.
result<nlohmann::json> list_following(store::connection& conn, std::int64_t user_id, const media::public_urls& urls);

}  // namespace tavelo::social
