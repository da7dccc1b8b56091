/*
 * Decodes in two passes: percent_decode_bytes turns escapes into raw bytes, then repair_utf8
 * copies the valid sequences and replaces the rest. The order matters because one character may be
 * spread over several escapes, so it can be judged only when its bytes stand side by side.
 */
#include "url_percent_decode.hpp"

#include <cstdint>
#include <optional>

namespace tavelo {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

std::optional<std::uint8_t> hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

std::string percent_decode_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      auto high = hex_value(text[i + 1]);
      auto low = hex_value(text[i + 2]);
      if (high && low) {
        out.push_back(static_cast<char>(*high << 4 | *low));
        // Together with the loop's own step this passes the whole escape, so output is not decoded
        // again: "%2541" gives "%41", not "A".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

struct lead_byte {
  int continuation_count;
  std::uint8_t second_min;  // the second byte's range excludes over-long forms,
  std::uint8_t second_max;  // surrogates and code points above U+10FFFF
};

std::optional<lead_byte> classify_lead(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return lead_byte{1, 0x80, 0xBF};
  if (b == 0xE0) return lead_byte{2, 0xA0, 0xBF};
  // Has to be tested before the E1 to EF range, which contains ED and would let the surrogate ED
  // A0 80 through.
  if (b == 0xED) return lead_byte{2, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return lead_byte{2, 0x80, 0xBF};
  if (b == 0xF0) return lead_byte{3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return lead_byte{3, 0x80, 0xBF};
  if (b == 0xF4) return lead_byte{3, 0x80, 0x8F};
  // What is left are stray continuation bytes, C0, C1 and F5 to FF, none of which can start a
  // sequence.
  return std::nullopt;
}

// Replaces each maximal ill-formed subsequence with one U+FFFD, as browsers decode UTF-8.
std::string repair_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    auto lead = classify_lead(b);
    if (!lead) {
      out += replacement_character;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    bool complete = true;
    for (int k = 0; k < lead->continuation_count; ++k, ++end) {
      std::uint8_t min = k == 0 ? lead->second_min : 0x80;
      std::uint8_t max = k == 0 ? lead->second_max : 0xBF;
      if (end >= bytes.size() || static_cast<std::uint8_t>(bytes[end]) < min ||
          static_cast<std::uint8_t>(bytes[end]) > max) {
        complete = false;
        break;
      }
    }
    if (complete) {
      out.append(bytes.substr(i, end - i));
    } else {
      out += replacement_character;  // the offending byte starts the next round
    }
    // Always at least one byte further, so the loop ends. For E2 82 41 the first two bytes become
    // one U+FFFD and 41 is read again as "A".
    i = end;
  }
  return out;
}

}  // namespace

std::string url_percent_decode(std::string_view text) { return repair_utf8(percent_decode_bytes(text)); }

}  // namespace tavelo
