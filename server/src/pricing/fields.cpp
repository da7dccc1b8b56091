/*
 * Reads single fields from a JSON body and keeps three cases apart for the optional ones: a bad
 * value is an error, an absent one is an empty optional, and a good one is the value.
 */
#include "pricing/fields.hpp"

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "http/json_fields.hpp"
#include "text/utf8.hpp"

namespace tavelo::pricing {

result<std::optional<bool>> optional_flag(const nlohmann::json& body, std::string_view field) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return std::optional<bool>{};
  if (!it->is_boolean()) return fail(status::bad_request, fmt::format("Field '{}' must be true or false", field));
  return std::optional<bool>{it->get<bool>()};
}

result<std::optional<std::int64_t>> optional_whole(const nlohmann::json& body, std::string_view field, std::int64_t min,
                                                   std::int64_t max) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return std::optional<std::int64_t>{};
  // Both bounds are inclusive, and the type is tested before the value is fetched. A JSON 3.0 is a
  // floating-point number and is refused.
  if (!it->is_number_integer() || it->get<std::int64_t>() < min || it->get<std::int64_t>() > max) {
    return fail(status::bad_request, fmt::format("Field '{}' must be a whole number from {} to {}", field, min, max));
  }
  return std::optional<std::int64_t>{it->get<std::int64_t>()};
}

result<std::optional<std::int64_t>> optional_instant(const nlohmann::json& body, std::string_view field) {
  auto text = http::optional_string(body, field);
  if (!text) return std::unexpected(text.error());
  // The outer result says that the read worked, the inner optional that there was nothing to
  // parse.
  if (!*text) return std::optional<std::int64_t>{};
  auto ms = calendar::parse_iso(**text, field);
  if (!ms) return std::unexpected(ms.error());
  return std::optional<std::int64_t>{*ms};
}

result<std::string> required_name(const nlohmann::json& body, std::string_view field, std::size_t max_chars) {
  auto text = http::required_string(body, field);
  if (!text) return std::unexpected(text.error());
  // Finding no character other than whitespace covers both an empty string and one made of blanks.
  const auto first = text->find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return fail(status::bad_request, fmt::format("Field '{}' must not be empty", field));
  const auto last = text->find_last_not_of(" \t\r\n");
  // For "  VIP " first is 2 and last is 4, which gives 3 characters: "VIP".
  std::string trimmed = text->substr(first, last - first + 1);
  // Measured after trimming, so surrounding blanks do not count towards the limit.
  if (text::char_count(trimmed) > max_chars) {
    return fail(status::bad_request, fmt::format("Field '{}' must be at most {} characters", field, max_chars));
  }
  return trimmed;
}

}  // namespace tavelo::pricing
