#pragma once
// The roles of an event's team: each names what its members may do with the event.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "events/event_access.hpp"
#include "store/database.hpp"

namespace tavelo::team {

struct role {
  std::int64_t id = 0;
  std::string name;
  events::permission_set permissions = 0;
  bool is_default = false;
  bool for_owner = false;
};

// 404 unless the role belongs to the event.
result<role> find_role(store::connection& conn, std::int64_t event_id, std::int64_t role_id);

// The roles in creation order: id, name, memberCount, isDefault, isOwnerRole, permissions.
result<nlohmann::json> list_roles(store::connection& conn, std::int64_t event_id);

// The fields of a new role: `name` and `permissions` (capability names), or a 400 naming the field.
struct role_fields {
  std::string name;
  events::permission_set permissions = 0;
};
result<role_fields> parse_role_fields(const nlohmann::json& body);

// These run inside a write transaction holding the team's lock.
result<nlohmann::json> create_role(store::connection& conn, std::int64_t event_id, const role_fields& fields,
                                   std::int64_t now_ms);
// A role that somebody holds or is invited to cannot go: nobody loses access or an offer unseen.
result<void> delete_role(store::connection& conn, std::int64_t event_id, std::int64_t role_id);

}  // namespace tavelo::team
