#pragma once
// The user record as stored and as the interface reads it.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::users {

struct user {
  std::int64_t id = 0;
  std::string phone_number;
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> user_name;
  std::optional<std::string> email;
  std::optional<std::string> bio;
  std::optional<std::string> avatar_url;
  std::string role = "user";
  std::string status = "active";
  bool is_verified = false;
  std::int64_t created_at = 0;
};

// The columns a user record is read from, in from_row's order; `prefix` qualifies them in a join
// ("u." for "FROM users u").
#define TAVELO_USER_COLUMNS(prefix)                                                                            \
  prefix "id, " prefix "phone_number, " prefix "first_name, " prefix "last_name, " prefix "user_name, " prefix \
         "email, " prefix "bio, " prefix "avatar_url, " prefix "role, " prefix "status, " prefix               \
         "is_verified, " prefix "created_at"

user from_row(const store::row& r);

nlohmann::json to_json(const user& u);

// Not found is a 404; storage failures pass through.
result<user> load_user(store::connection& conn, std::int64_t id);

// Finds or creates the user of a phone number: sign-in and sign-up are one step.
result<std::int64_t> ensure_user_for_phone(store::connection& conn, const std::string& phone_number,
                                           std::int64_t now_ms);

}  // namespace tavelo::users
