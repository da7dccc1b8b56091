/*
 * Signs a phone number in over HTTP: it requests a code, reads that code back from the server
 * process, and trades it for tokens and the user, throwing with the response body if either
 * request is not answered with 200.
 */
#include "sign_in.hpp"

#include <stdexcept>

namespace tavelo::testing {

session sign_in(server_process& server, http_client& client, const std::string& phone) {
  auto requested = client.post_json(server.url("/api/auth/request-otp"), {{"phoneNumber", phone}});
  if (requested.status != 200) throw std::runtime_error("request-otp: " + requested.body);
  auto verified = client.post_json(
      server.url("/api/auth/verify-otp"),
      {{"phoneNumber", phone},
       {"code", server.last_code_for(phone)},
       {"deviceInfo", {{"platform", "web"}, {"deviceType", "web"}, {"userAgent", "functional-test"}}}});
  if (verified.status != 200) throw std::runtime_error("verify-otp: " + verified.body);
  auto answer = verified.json();
  return {answer.at("accessToken"), answer.at("refreshToken"), answer.at("user")};
}

}  // namespace tavelo::testing
