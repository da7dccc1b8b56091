#pragma once
// UTF-8 as people read it: code points to count and cut by, and the characters that must never
// reach stored names and texts.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavelo::text {

// Number of code points; the text is assumed to be valid UTF-8.
std::size_t char_count(std::string_view text);

// At most max_chars code points from the start, never splitting one.
std::string_view prefix_chars(std::string_view text, std::size_t max_chars);

// What is wrong with a client's text, or nothing: invalid UTF-8; NUL (PostgreSQL cuts text there);
// control characters other than tab and line breaks; and the bidirectional overrides and isolates,
// which make a name display as something other than what it says.
std::optional<std::string_view> unsafe_text_reason(std::string_view text);

}  // namespace tavelo::text
