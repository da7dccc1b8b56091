#include "http/message.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tavelo::http {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::string_view request::path() const {
  std::string_view t = target;
  return t.substr(0, t.find('?'));
}

std::string_view request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return {};
}

std::string_view context::param(std::string_view name) const {
  for (const auto& [key, value] : params) {
    if (key == name) return value;
  }
  return {};
}

result<store::connection*> context::connection() {
  if (!lease) {
    auto borrowed = db->acquire();
    if (!borrowed) return std::unexpected(borrowed.error());
    lease.emplace(std::move(*borrowed));
  }
  if (auto snapshot = (*lease)->begin_read(); !snapshot) return std::unexpected(snapshot.error());
  return &**lease;
}

response json_response(int status, const nlohmann::json& body) {
  response out;
  out.status = status;
  out.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return out;
}

response error_response(const error& failure) {
  return json_response(static_cast<int>(failure.code), {{"message", failure.message}});
}

response error_response(status code, std::string message) { return error_response(error{code, std::move(message)}); }

result<nlohmann::json> parse_json_object(const request& req) {
  if (req.body.empty()) return fail(status::bad_request, "Request body must be a JSON object");
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(req.body);
  } catch (const nlohmann::json::parse_error& e) {
    // The parser reports through exceptions only; the position is what helps the caller.
    return fail(status::bad_request, fmt::format("Malformed JSON in request body at byte {}", e.byte));
  }
  if (!parsed.is_object()) return fail(status::bad_request, "Request body must be a JSON object");
  return parsed;
}

}  // namespace tavelo::http
