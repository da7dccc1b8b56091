#pragma once
// Invitations to an event's team: sent by user id with a role, answered by the invitee alone.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::team {

// {"invitations": [...], "total": n} of one event, newest first, whatever their state.
result<nlohmann::json> list_event_invitations(store::connection& conn, std::int64_t event_id, std::int64_t limit);
// The open invitations addressed to one person, newest first, with the event's name.
result<nlohmann::json> list_my_invitations(store::connection& conn, std::int64_t user_id);

// These run inside a write transaction holding the team's lock.
result<nlohmann::json> invite_user(store::connection& conn, std::int64_t event_id, std::int64_t inviter_id,
                                   std::int64_t user_id, std::int64_t role_id, std::int64_t now_ms);
result<void> cancel_invitation(store::connection& conn, std::int64_t event_id, std::int64_t invitation_id,
                               std::int64_t now_ms);

// The invitee's answer; takes the team's lock itself inside its own transaction. 404 for an
// invitation addressed to somebody else.
result<nlohmann::json> answer_invitation(store::connection& conn, std::int64_t user_id, std::int64_t invitation_id,
                                         bool accept, std::int64_t now_ms);

}  // namespace tavelo::team
