#pragma once
// Typed reads of request-body fields; each failure is a 400 that names the field. Texts are valid
// UTF-8 without NUL, control or text-direction override characters (tab and line breaks pass).
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace tavelo::http {

result<std::string> required_string(const nlohmann::json& body, std::string_view field);
// Absent or null gives nothing.
result<std::optional<std::string>> optional_string(const nlohmann::json& body, std::string_view field);
using string_map = std::map<std::string, std::string>;
// An object whose values are short texts (null entries are dropped); absent or null gives an
// empty map. Anything nested is refused.
result<string_map> optional_flat_strings(const nlohmann::json& body, std::string_view field, std::size_t max_entries,
                                         std::size_t max_chars);

}  // namespace tavelo::http
