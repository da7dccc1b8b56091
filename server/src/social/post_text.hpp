#pragma once
// The text of a post or a comment: safe text, trimmed of surrounding blanks, not empty, not too long.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace tavelo::social {

result<std::string> trimmed_text_field(const nlohmann::json& body, std::string_view field, std::size_t max_chars);

}  // namespace tavelo::social
