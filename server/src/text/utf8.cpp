/*
 * Counts, cuts and checks UTF-8 text by code point. Counting and cutting only tell lead bytes from
 * continuation bytes and so rely on valid input, while the check decodes every character and stops
 * at the first problem.
 */
#include "text/utf8.hpp"

#include <algorithm>
#include <cstdint>

namespace tavelo::text {
namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one code point at text[at]; nothing when the bytes there are not valid UTF-8
// (overlong forms, surrogates and values past U+10FFFF included).
std::optional<char32_t> decode(std::string_view text, std::size_t& at) {
  // Needs at to be inside the text, and moves it only on success.
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    // For C3 A9 the lead gives 3 and the next byte adds 0x29, making 0xE9. The minimum catches
    // overlong forms: C0 80 decodes to 0, below 0x80.
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  // Ensures the loop below cannot read past the end of a truncated character.
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[at + i]);
    if (!is_continuation(c)) return std::nullopt;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  at += length;
  return cp;
}

bool is_forbidden_control(char32_t cp) {
  if (cp == '\t' || cp == '\n' || cp == '\r') return false;
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// LRE, RLE, PDF, LRO, RLO and LRI, RLI, FSI, PDI.
bool is_bidi_control(char32_t cp) { return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069); }

}  // namespace

std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return !is_continuation(c); }));
}

std::string_view prefix_chars(std::string_view text, std::size_t max_chars) {
  std::size_t at = 0;
  for (std::size_t chars = 0; at < text.size(); ++at) {
    if (is_continuation(static_cast<unsigned char>(text[at]))) continue;
    // Stops at the lead byte after the last allowed character, keeping that character's
    // continuation bytes. With "aéb" and a limit of 2 it stops at byte 3 and returns "aé".
    if (chars++ == max_chars) break;
  }
  return text.substr(0, at);
}

std::optional<std::string_view> unsafe_text_reason(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    auto cp = decode(text, at);
    if (!cp) return "is not valid UTF-8";
    // Tested before the other controls, which include 0, so that NUL gets its own message.
    if (*cp == 0) return "must not contain NUL characters";
    if (is_forbidden_control(*cp)) return "must not contain control characters";
    if (is_bidi_control(*cp)) return "must not contain text-direction override characters";
  }
  return std::nullopt;
}

}  // namespace tavelo::text
