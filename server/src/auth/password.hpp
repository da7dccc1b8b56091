#pragma once
// Optional account password, kept only as an Argon2id hash.
#include <cstdint>
#include <string>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::auth {

result<void> set_password(store::connection& conn, std::int64_t user_id, const std::string& password,
                          std::int64_t now_ms);

// For tests and a later password sign-in: true when the password matches the stored hash.
bool password_matches(const std::string& stored_hash, const std::string& password);

}  // namespace tavelo::auth
