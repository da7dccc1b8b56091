#pragma once
// Sessions and their tokens: opaque random values stored only as hashes. Access tokens are short
// lived; refresh tokens are single use and rotate on every refresh.
#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "http/message.hpp"
#include "store/database.hpp"

namespace tavelo::auth {

// A 403 naming why, when a user's status (blocked or deleted by an administrator) keeps them from
// signing in or keeping a session.
result<void> account_closed(const std::string& user_status);

struct token_pair {
  std::string access_token;
  std::string refresh_token;
  std::int64_t access_expires_in_s = 0;
};

class session_service {
 public:
  explicit session_service(const clock& time) : time_(time) {}

  // Opens a session for a user inside the caller's transaction.
  result<token_pair> open(store::connection& conn, std::int64_t user_id, const std::string& device_info);

  // Trades a refresh token for a new pair. The token just traded, presented again within a short
  // grace while the new pair is unused, answers that same pair once; any other reuse revokes the
  // session.
  result<token_pair> refresh(store::connection& conn, const std::string& refresh_token);

  // The bearer check: who holds this access token, or a 401 saying why not.
  result<http::principal> authenticate(store::connection& conn, std::string_view access_token);

 private:
  result<token_pair> issue(store::connection& conn, std::int64_t session_id, std::int64_t now);
  std::optional<token_pair> replay(store::connection& conn, const store::row& r, const std::string& hash,
                                   const std::string& refresh_token, std::int64_t now);

  const clock& time_;
};

}  // namespace tavelo::auth
