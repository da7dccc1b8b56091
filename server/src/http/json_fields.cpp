#include "http/json_fields.hpp"

#include <fmt/format.h>

namespace tavelo::http {
namespace {

const nlohmann::json* find(const nlohmann::json& body, std::string_view field) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

result<std::string> required_string(const nlohmann::json& body, std::string_view field) {
  const auto* v = find(body, field);
  if (!v) return fail(status::bad_request, fmt::format("Field '{}' is required", field));
  if (!v->is_string()) return fail(status::bad_request, fmt::format("Field '{}' must be a string", field));
  return v->get<std::string>();
}

result<std::optional<std::string>> optional_string(const nlohmann::json& body, std::string_view field) {
  const auto* v = find(body, field);
  if (!v) return std::optional<std::string>{};
  if (!v->is_string()) return fail(status::bad_request, fmt::format("Field '{}' must be a string", field));
  return std::optional<std::string>{v->get<std::string>()};
}

result<std::optional<nlohmann::json>> optional_object(const nlohmann::json& body, std::string_view field) {
  const auto* v = find(body, field);
  if (!v) return std::optional<nlohmann::json>{};
  if (!v->is_object()) return fail(status::bad_request, fmt::format("Field '{}' must be an object", field));
  return std::optional<nlohmann::json>{*v};
}

}  // namespace tavelo::http
