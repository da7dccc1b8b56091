/*
 * Reads a required string field, trims it and limits its length, answering 400 when nothing or too
 * much is left.
 */
#include "social/post_text.hpp"

#include <fmt/format.h>

#include "http/json_fields.hpp"
#include "text/utf8.hpp"

namespace tavelo::social {
namespace {

constexpr std::string_view blanks = " \t\r\n";

}  // namespace

result<std::string> trimmed_text_field(const nlohmann::json& body, std::string_view field, std::size_t max_chars) {
  auto text = http::required_string(body, field);
  if (!text) return text;
  const auto first = text->find_first_not_of(blanks);
  if (first == std::string::npos) return fail(status::bad_request, fmt::format("Field '{}' must not be empty", field));
  const auto last = text->find_last_not_of(blanks);
  // For "  hi " first is 2 and last is 3, so two characters are kept. Surrounding blanks therefore
  // never count towards the limit.
  std::string trimmed = text->substr(first, last - first + 1);
  if (text::char_count(trimmed) > max_chars) {
    return fail(status::bad_request, fmt::format("Field '{}' must be at most {} characters", field, max_chars));
  }
  return trimmed;
}

}  // namespace tavelo::social
