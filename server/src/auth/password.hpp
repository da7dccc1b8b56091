#pragma once
// Optional account password, kept only as an Argon2id hash.
#include <cstdint>
#include <string>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::auth {

// Hashing costs 64 MiB and a good part of a core, so each user may set a password only a few times
// a minute (429 beyond, counted in the database so the limit holds across instances), and only a
// few hashes run at once in this process (503 when the queue for them is full).
result<void> set_password(store::connection& conn, std::int64_t user_id, const std::string& password,
                          std::int64_t now_ms);

// For tests and a later password sign-in: true when the password matches the stored hash.
bool password_matches(const std::string& stored_hash, const std::string& password);

}  // namespace tavelo::auth
