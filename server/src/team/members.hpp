#pragma once
// The members of an event's team, the team's counts, and the owner's changes to membership.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::team {

// A team holds at most this many people, members and open invitations together: the workspace
// reads one page of each.
inline constexpr std::int64_t max_team_size = 100;

// {"members": [...], "total": n}, the owner first, then by joining order.
result<nlohmann::json> list_members(store::connection& conn, std::int64_t event_id, std::int64_t limit);
// {"totalMembers", "totalRoles", "pendingInvitations"}.
result<nlohmann::json> team_stats(store::connection& conn, std::int64_t event_id);
result<nlohmann::json> member_json(store::connection& conn, std::int64_t event_id, std::int64_t member_id);

// These run inside a write transaction holding the team's lock.
result<void> remove_member(store::connection& conn, std::int64_t event_id, std::int64_t member_id);
result<nlohmann::json> change_member_role(store::connection& conn, std::int64_t event_id, std::int64_t member_id,
                                          std::int64_t role_id);

}  // namespace tavelo::team
