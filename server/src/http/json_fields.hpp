#pragma once
// Typed reads of request-body fields; each failure is a 400 that names the field.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace tavelo::http {

result<std::string> required_string(const nlohmann::json& body, std::string_view field);
// Absent or null gives nothing.
result<std::optional<std::string>> optional_string(const nlohmann::json& body, std::string_view field);
result<std::optional<nlohmann::json>> optional_object(const nlohmann::json& body, std::string_view field);

}  // namespace tavelo::http
