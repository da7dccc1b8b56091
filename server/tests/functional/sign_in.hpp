#pragma once
// Signing in the way the interface does, for tests that need a session.
#include <string>

#include "http_client.hpp"
#include "server_process.hpp"

namespace tavelo::testing {

struct session {
  std::string access_token;
  std::string refresh_token;
  nlohmann::json user;
};

session sign_in(server_process& server, http_client& client, const std::string& phone);

}  // namespace tavelo::testing
