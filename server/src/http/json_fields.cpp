/*
 * Turns fields of an already parsed body into checked values, returning the first failure as an
 * error. find decides whether a field counts as present and checked_text whether its value is
 * acceptable; the public readers differ in what they make of a missing field.
 */
#include "http/json_fields.hpp"

#include <fmt/format.h>

#include "text/utf8.hpp"

namespace tavelo::http {
namespace {

const nlohmann::json* find(const nlohmann::json& body, std::string_view field) {
  // On a body that is not an object, find gives end(), so every field reads as absent.
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return nullptr;
  return &*it;
}

result<std::string> checked_text(const nlohmann::json& v, std::string_view field) {
  if (!v.is_string()) return fail(status::bad_request, fmt::format("Field '{}' must be a string", field));
  const auto& s = v.get_ref<const std::string&>();
  if (auto reason = text::unsafe_text_reason(s)) {
    return fail(status::bad_request, fmt::format("Field '{}' {}", field, *reason));
  }
  return s;
}

}  // namespace

result<std::string> required_string(const nlohmann::json& body, std::string_view field) {
  const auto* v = find(body, field);
  if (!v) return fail(status::bad_request, fmt::format("Field '{}' is required", field));
  return checked_text(*v, field);
}

result<std::optional<std::string>> optional_string(const nlohmann::json& body, std::string_view field) {
  const auto* v = find(body, field);
  if (!v) return std::optional<std::string>{};
  auto checked = checked_text(*v, field);
  if (!checked) return std::unexpected(checked.error());
  return std::optional<std::string>{std::move(*checked)};
}

result<string_map> optional_flat_strings(const nlohmann::json& body, std::string_view field, std::size_t max_entries,
                                         std::size_t max_chars) {
  const auto* v = find(body, field);
  if (!v) return string_map{};
  // Built up front because the failures below share it.
  const auto shape = fmt::format("Field '{}' must be an object of at most {} short texts (up to {} characters each)",
                                 field, max_entries, max_chars);
  // Null entries count here although they are dropped later: with max_entries 2, two texts and one
  // null are refused.
  if (!v->is_object() || v->size() > max_entries) return fail(status::bad_request, shape);
  string_map out;
  for (const auto& [key, item] : v->items()) {
    if (item.is_null()) continue;
    if (!item.is_string()) return fail(status::bad_request, shape);
    const std::string name = fmt::format("{}.{}", field, key);
    // The key is checked before checked_text can put it into an error message through name, so an
    // unsafe key is not echoed to the caller.
    if (text::unsafe_text_reason(key) || text::char_count(key) > max_chars) return fail(status::bad_request, shape);
    auto checked = checked_text(item, name);
    if (!checked) return std::unexpected(checked.error());
    // The length is measured only once the text has passed checked_text.
    if (text::char_count(*checked) > max_chars) return fail(status::bad_request, shape);
    out.emplace(key, std::move(*checked));
  }
  return out;
}

}  // namespace tavelo::http
