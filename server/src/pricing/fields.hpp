#pragma once
// Typed reads of the optional fields of tier, pricing-rule and promo-code bodies; each failure is a
// 400 that names the field.
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace tavelo::pricing {

// Absent or null gives nothing.
result<std::optional<bool>> optional_flag(const nlohmann::json& body, std::string_view field);
result<std::optional<std::int64_t>> optional_whole(const nlohmann::json& body, std::string_view field, std::int64_t min,
                                                   std::int64_t max);
// An ISO 8601 instant, as milliseconds since the epoch.
result<std::optional<std::int64_t>> optional_instant(const nlohmann::json& body, std::string_view field);
// A name: trimmed, not empty, at most `max_chars` characters.
result<std::string> required_name(const nlohmann::json& body, std::string_view field, std::size_t max_chars);

}  // namespace tavelo::pricing
