/*
 * Writes card tokens and strips them from text, both sides sharing one table of kind names.
 * Stripping is a single pass that copies the text and writes a blank only once a visible character
 * follows it.
 */
#include "messaging/card_tokens.hpp"

#include <array>

#include <fmt/format.h>

namespace tavelo::messaging {
namespace {

// Indexed by the numeric value of card_kind, so the order must match the enum.
constexpr std::array<std::string_view, 3> kind_names = {"EVENT", "VENUE", "USER"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the token starting at text[0], or 0 when none starts there.
std::size_t token_length(std::string_view text) {
  if (text.empty() || text[0] != '[') return 0;
  for (auto kind : kind_names) {
    // The size check comes before the colon is read and leaves at least one character after it.
    if (text.substr(1).starts_with(kind) && text.size() > kind.size() + 2 && text[kind.size() + 1] == ':') {
      std::size_t i = kind.size() + 2;
      const std::size_t digits_start = i;
      while (i < text.size() && is_digit(text[i])) ++i;
      // For "[USER:7]" the digits start at 6, i stops at 7 and the length is 8; "[USER:]" has no
      // digit and gives 0.
      if (i > digits_start && i < text.size() && text[i] == ']') return i + 1;
    }
  }
  return 0;
}

bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

}  // namespace

std::string card_token(card_kind kind, std::int64_t id) {
  return fmt::format("[{}:{}]", kind_names[static_cast<std::size_t>(kind)], id);
}

std::string without_card_tokens(std::string_view text) {
  std::string out;
  bool pending_blank = false;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t n = token_length(text.substr(i)); n > 0) {
      // A token counts as a blank, so "See [EVENT:12] now" becomes "See now".
      pending_blank = true;
      i += n;
      continue;
    }
    if (is_blank(text[i])) {
      pending_blank = true;
    } else {
      if (pending_blank && !out.empty()) out += ' ';
      pending_blank = false;
      out += text[i];
    }
    ++i;
  }
  return out;
}

}  // namespace tavelo::messaging
