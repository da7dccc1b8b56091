#include "search/fold.hpp"

#include <array>
#include <cstdint>

namespace tavelo::search {
namespace {

constexpr char32_t invalid = 0xFFFD;
// A code point that separates words.
constexpr std::string_view separator = " ";
// A code point dropped without separating (apostrophes, combining accents).
constexpr std::string_view dropped = "";

// U+00C0..U+00FF. "" entries of the two signs (× and ÷) are handled as separators by the caller.
constexpr std::array<std::string_view, 64> latin1 = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   // C0
    "d", "n", "o", "o", "o", "o", "o",  " ", "o", "u", "u", "u", "u", "y", "th", "ss",  // D0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   // E0
    "d", "n", "o", "o", "o", "o", "o",  " ", "o", "u", "u", "u", "u", "y", "th", "y",   // F0
};

// U+0100..U+017F: upper and lower case alternate, so each base letter appears in pairs.
constexpr std::array<std::string_view, 128> latin_extended_a = {
    "a", "a", "a",  "a",  "a", "a", "c", "c", "c", "c", "c", "c", "c", "c", "d", "d",  // 0100
    "d", "d", "e",  "e",  "e", "e", "e", "e", "e", "e", "e", "e", "g", "g", "g", "g",  // 0110
    "g", "g", "g",  "g",  "h", "h", "h", "h", "i", "i", "i", "i", "i", "i", "i", "i",  // 0120
    "i", "i", "ij", "ij", "j", "j", "k", "k", "k", "l", "l", "l", "l", "l", "l", "l",  // 0130
    "l", "l", "l",  "n",  "n", "n", "n", "n", "n", "n", "n", "n", "o", "o", "o", "o",  // 0140
    "o", "o", "oe", "oe", "r", "r", "r", "r", "r", "r", "s", "s", "s", "s", "s", "s",  // 0150
    "s", "s", "t",  "t",  "t", "t", "t", "t", "u", "u", "u", "u", "u", "u", "u", "u",  // 0160
    "u", "u", "u",  "u",  "w", "w", "y", "y", "y", "z", "z", "z", "z", "z", "z", "s",  // 0170
};

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one code point at text[i] and moves i past it; malformed bytes read as U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) {
    ++i;
    return invalid;
  }
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return invalid;
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  i += length;
  return c;
}

char32_t greek_base(char32_t c) {
  switch (c) {
    case 0x0386:
    case 0x03AC:
      return 0x03B1;  // ά
    case 0x0388:
    case 0x03AD:
      return 0x03B5;  // έ
    case 0x0389:
    case 0x03AE:
      return 0x03B7;  // ή
    case 0x038A:
    case 0x03AF:
    case 0x0390:
    case 0x03AA:
    case 0x03CA:
      return 0x03B9;  // ί ΐ ϊ
    case 0x038C:
    case 0x03CC:
      return 0x03BF;  // ό
    case 0x038E:
    case 0x03CD:
    case 0x03B0:
    case 0x03AB:
    case 0x03CB:
      return 0x03C5;  // ύ ΰ ϋ
    case 0x038F:
    case 0x03CE:
      return 0x03C9;  // ώ
    case 0x03C2:
      return 0x03C3;  // final sigma
    default:
      break;
  }
  if (c >= 0x0391 && c <= 0x03A9) return c + 0x20;
  return c;
}

char32_t cyrillic_base(char32_t c) {
  if (c == 0x0401 || c == 0x0451) return 0x0435;  // ё
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;
  if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
  return c;
}

bool is_combining_mark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool is_apostrophe(char32_t c) { return c == U'\'' || c == 0x2019 || c == 0x02BC; }

// Marks, spaces and symbols outside the letter blocks: everything that is not part of a word.
bool separates(char32_t c) {
  if (c < 0x80) return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
  if (c <= 0xBF) return true;                                    // Latin-1 signs and spaces
  if (c >= 0x2000 && c <= 0x2BFF) return true;                   // punctuation, symbols, arrows, shapes
  if (c >= 0x3000 && c <= 0x303F) return true;                   // CJK punctuation and the ideographic space
  if (c >= 0xFF00 && c <= 0xFF0F) return true;                   // full-width signs
  if (c >= 0xFE30 && c <= 0xFE4F) return true;                   // CJK compatibility forms
  if (c == 0xFFFD || (c >= 0xFE00 && c <= 0xFE0F)) return true;  // bad bytes, variation selectors
  if (c >= 0x1F000 && c <= 0x1FAFF) return true;                 // emoji and pictographs
  return false;
}

// What one code point becomes: a separator, nothing, or letters.
void fold_code_point(std::string& out, char32_t c) {
  if (is_apostrophe(c) || is_combining_mark(c)) {
    out += dropped;
    return;
  }
  if (c < 0x80) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    out += separates(c) ? ' ' : static_cast<char>(c);
    return;
  }
  if (c >= 0xC0 && c <= 0xFF) {
    out += latin1[c - 0xC0];
    return;
  }
  if (c >= 0x100 && c <= 0x17F) {
    out += latin_extended_a[c - 0x100];
    return;
  }
  if (separates(c)) {
    out += separator;
    return;
  }
  if (c >= 0x0370 && c <= 0x03FF) c = greek_base(c);
  if (c >= 0x0400 && c <= 0x04FF) c = cyrillic_base(c);
  append_utf8(out, c);
}

}  // namespace

std::string fold(std::string_view text) {
  std::string spread;
  spread.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) fold_code_point(spread, next_code_point(text, i));
  // Collapse runs of separators into one blank, with none at either end.
  std::string out;
  out.reserve(spread.size());
  for (char ch : spread) {
    if (ch == ' ') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += ch;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::string> fold_words(std::string_view text) {
  std::vector<std::string> words;
  const std::string folded = fold(text);
  std::size_t start = 0;
  while (start < folded.size()) {
    std::size_t end = folded.find(' ', start);
    if (end == std::string::npos) end = folded.size();
    words.emplace_back(folded.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace tavelo::search
