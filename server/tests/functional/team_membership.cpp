/*
 * Drives the team endpoints over HTTP so that tests can give an event extra roles and members.
 * Joining takes two accounts: the owner looks the role up by name and sends the invitation, then
 * the invited user accepts it in their own name. An unexpected status throws with the response
 * body, so a broken setup stops there instead of handing on a bad id.
 */
#include "team_membership.hpp"

#include <stdexcept>

namespace tavelo::testing {
namespace {

std::string team_path(std::int64_t event_id, const std::string& rest) {
  return "/api/events/" + std::to_string(event_id) + "/team" + rest;
}

}  // namespace

std::int64_t team_role_id(organiser_api& owner, std::int64_t event_id, const std::string& role_name) {
  auto roles = owner.get(team_path(event_id, "/roles"));
  if (roles.status != 200) throw std::runtime_error("roles: " + roles.body);
  for (const auto& role : roles.json()) {
    // The match is exact, case and spaces included, and the first hit wins.
    if (role.at("name") == role_name) return role.at("id").get<std::int64_t>();
  }
  throw std::runtime_error("no role named " + role_name);
}

std::int64_t add_team_role(organiser_api& owner, std::int64_t event_id, const std::string& role_name,
                           const nlohmann::json& permissions) {
  auto made = owner.post(team_path(event_id, "/roles"), {{"name", role_name}, {"permissions", permissions}});
  if (made.status != 201) throw std::runtime_error("role: " + made.body);
  return made.json().at("id").get<std::int64_t>();
}

std::int64_t join_team(organiser_api& owner, std::int64_t event_id, organiser_api& who, const std::string& role_name) {
  auto invited = owner.post(team_path(event_id, "/invite-user"),
                            {{"userId", who.user_id()}, {"roleId", team_role_id(owner, event_id, role_name)}});
  if (invited.status != 201) throw std::runtime_error("invite: " + invited.body);
  auto accepted = who.post(
      "/api/team/invitations/" + std::to_string(invited.json().at("id").get<std::int64_t>()) + "/accept", nullptr);
  if (accepted.status != 200) throw std::runtime_error("accept: " + accepted.body);
  // This is the membership id, the one member_path takes, not the invitation id or the user id.
  return accepted.json().at("member").at("id").get<std::int64_t>();
}

std::string member_path(std::int64_t event_id, std::int64_t member_id) {
  return team_path(event_id, "/members/" + std::to_string(member_id));
}

}  // namespace tavelo::testing
