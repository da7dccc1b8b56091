#pragma once
// Putting people on an event's team and taking them off, the way the owner and the invitee do it.
#include <cstdint>
#include <string>

#include "organiser_api.hpp"

namespace tavelo::testing {

std::int64_t team_role_id(organiser_api& owner, std::int64_t event_id, const std::string& role_name);
// A role of the owner's making with these permission keys; answers its id.
std::int64_t add_team_role(organiser_api& owner, std::int64_t event_id, const std::string& role_name,
                           const nlohmann::json& permissions);
// Invites `who` in the named role and accepts for them; answers the membership id.
std::int64_t join_team(organiser_api& owner, std::int64_t event_id, organiser_api& who, const std::string& role_name);
std::string member_path(std::int64_t event_id, std::int64_t member_id);

}  // namespace tavelo::testing
