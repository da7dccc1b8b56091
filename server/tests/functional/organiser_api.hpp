#pragma once
// A signed-in caller of the event and analytics endpoints, for the functional tests.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "http_client.hpp"
#include "server_process.hpp"
#include "sign_in.hpp"

namespace tavelo::testing {

class organiser_api {
 public:
  organiser_api(server_process& server, std::string phone);

  http_answer get(const std::string& path);
  http_answer post(const std::string& path, const nlohmann::json& body);
  http_answer patch(const std::string& path, const nlohmann::json& body);
  http_answer del(const std::string& path);
  // Signs in again, as after moving the clock past the access token's lifetime.
  void renew();

  // Creates a published public event and answers its id.
  std::int64_t create_event(const std::string& name, nlohmann::json extra = nlohmann::json::object());

  std::int64_t user_id() const { return me_.user.at("id").get<std::int64_t>(); }
  const session& tokens() const { return me_; }
  server_process& server() { return server_; }

 private:
  server_process& server_;
  std::string phone_;
  http_client client_;
  session me_;
};

// Milliseconds since the epoch of "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::int64_t parse_iso_ms(const std::string& text);

}  // namespace tavelo::testing
