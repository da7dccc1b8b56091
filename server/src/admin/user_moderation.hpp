#pragma once
// Moderation of people: the users list with its search, verification, blocking (which ends every
// session at once), deletion and roles. Nobody can block, delete or demote themselves, and the
// platform always keeps at least one active administrator.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::admin {

struct user_query {
  std::int64_t page = 1;
  std::int64_t limit = 20;
  std::string search;  // empty: everybody
};

// {users: [...], total, page, limit, hasNext}, newest first.
result<nlohmann::json> user_page(store::connection& conn, const user_query& q);

// "active", "blocked" or "deleted"; anything but "active" revokes every session of the user.
result<void> set_user_status(store::connection& conn, std::int64_t actor_id, std::int64_t user_id,
                             const std::string& new_status, std::int64_t now_ms);
result<void> set_user_verified(store::connection& conn, std::int64_t actor_id, std::int64_t user_id, bool verified,
                               std::int64_t now_ms);
// "user" or "admin".
result<void> set_user_role(store::connection& conn, std::int64_t actor_id, std::int64_t user_id,
                           const std::string& new_role, std::int64_t now_ms);

}  // namespace tavelo::admin
