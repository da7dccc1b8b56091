#include "auth/password.hpp"

#include <sodium.h>

#include <fmt/format.h>

namespace tavelo::auth {
namespace {

// NIST SP 800-63B minimum; the upper bound keeps the hashing cost bounded per request.
constexpr std::size_t min_password_chars = 8;
constexpr std::size_t max_password_bytes = 256;
constexpr std::string_view store_hash_sql = "UPDATE users SET password_hash = $2, updated_at = $3 WHERE id = $1";

}  // namespace

result<void> set_password(store::connection& conn, std::int64_t user_id, const std::string& password,
                          std::int64_t now_ms) {
  if (password.size() < min_password_chars || password.size() > max_password_bytes) {
    return fail(status::bad_request,
                fmt::format("Password must be {} to {} characters long", min_password_chars, max_password_bytes));
  }
  if (sodium_init() < 0) return fail(status::internal, "libsodium failed to initialise");
  char hash[crypto_pwhash_STRBYTES];
  // Interactive limits: about 64 MiB and well under a second per hash on a server core.
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return fail(status::unavailable, "Not enough memory to hash the password; try again");
  }
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto stored = conn.query(store_hash_sql, {user_id, std::string(hash), now_ms});
  if (!stored) return std::unexpected(stored.error());
  return tx->commit();
}

bool password_matches(const std::string& stored_hash, const std::string& password) {
  if (sodium_init() < 0) return false;
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace tavelo::auth
