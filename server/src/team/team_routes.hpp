#pragma once
#include "core/clock.hpp"
#include "http/router.hpp"

namespace tavelo::team {

// /api/events/{id}/team/...: members, roles, invitations and statistics of one event's team;
// /api/team/invitations[/{id}/accept|decline]: the invitations addressed to the caller.
void add_team_routes(http::router& routes, const clock& time);

}  // namespace tavelo::team
