/*
 * Wraps an HTTP client so that each request to the server under test carries the access token of
 * one signed-in session. The constructor signs in, the four request methods read the token from
 * that session at call time, and renewing replaces it for later calls. Event creation is built on
 * the same request methods, while the date parser stands apart and touches no session.
 */
#include "organiser_api.hpp"

#include <ctime>
#include <stdexcept>

namespace tavelo::testing {

// Signing in uses the client and the phone, so both are declared ahead of me_ in the class. The
// server is held by reference and has to outlive this object.
organiser_api::organiser_api(server_process& server, std::string phone)
    : server_(server), phone_(std::move(phone)), me_(sign_in(server_, client_, phone_)) {}

void organiser_api::renew() { me_ = sign_in(server_, client_, phone_); }

http_answer organiser_api::get(const std::string& path) { return client_.get(server_.url(path), me_.access_token); }

http_answer organiser_api::post(const std::string& path, const nlohmann::json& body) {
  return client_.post_json(server_.url(path), body, me_.access_token);
}

http_answer organiser_api::patch(const std::string& path, const nlohmann::json& body) {
  return client_.send("PATCH", server_.url(path), body.dump(),
                      {"Content-Type: application/json", "Authorization: Bearer " + me_.access_token});
}

http_answer organiser_api::del(const std::string& path) {
  return client_.send("DELETE", server_.url(path), {}, {"Authorization: Bearer " + me_.access_token});
}

std::int64_t organiser_api::create_event(const std::string& name, nlohmann::json extra) {
  nlohmann::json body = {{"name", name}, {"startDate", "2030-06-01T19:00:00.000Z"}, {"isPublic", true}};
  // Keys in extra replace the defaults, so {"isPublic", false} gives a private event.
  body.update(extra);
  auto created = post("/api/events", body);
  if (created.status != 201) throw std::runtime_error("create event: " + created.body);
  auto id = created.json().at("id").get<std::int64_t>();
  // Publishing is a second request; if it is refused, this throws and the event already created
  // stays on the server.
  auto published = patch("/api/events/" + std::to_string(id), {{"status", "published"}});
  if (published.status != 200) throw std::runtime_error("publish event: " + published.body);
  return id;
}

std::int64_t parse_iso_ms(const std::string& text) {
  std::tm tm{};
  int ms = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec, &ms) != 7) {
    throw std::runtime_error("not an ISO date-time: " + text);
  }
  // tm counts years from 1900 and months from 0, so 2030-06 becomes 130 and 5. timegm then reads
  // the fields as UTC, whatever the machine's time zone.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<std::int64_t>(::timegm(&tm)) * 1000 + ms;
}

}  // namespace tavelo::testing
