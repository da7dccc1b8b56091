#pragma once
// Editing the signed-in user's own profile: validation and the write.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"
#include "users/user.hpp"

namespace tavelo::users {

// Each field: absent means unchanged; an empty text clears it.
struct profile_changes {
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> user_name;
  std::optional<std::string> email;
  std::optional<std::string> bio;
};

result<profile_changes> parse_profile_changes(const nlohmann::json& body);

// Letters, digits and "_", within the length limit; 400 with the reason otherwise.
result<void> validate_user_name(std::string_view name);

// True when no other user holds the name in any letter case.
result<bool> user_name_available(store::connection& conn, std::string_view name, std::int64_t except_user_id);

result<user> apply_profile_changes(store::connection& conn, std::int64_t user_id, const profile_changes& changes,
                                   std::int64_t now_ms);

}  // namespace tavelo::users
