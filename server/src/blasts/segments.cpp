/*
 * Counts the SMS a text needs by decoding it to code points, giving each a width in the chosen
 * encoding, and packing the widths into parts. GSM-7 is tried first, and one character outside it
 * switches the whole text to UCS-2. The widths are kept per character rather than only summed,
 * because the packing depends on where the wide ones fall.
 */
#include "blasts/segments.hpp"

#include <string>
#include <vector>

namespace tavelo::blasts {
namespace {

// Room in one message, and in each part of a concatenated one (the joining header takes 6 bytes).
constexpr std::int64_t gsm7_single = 160;
// A message holds 140 bytes; less the 6 of the header, 134 bytes are 1072 bits, room for 153
// septets or 67 UTF-16 units.
constexpr std::int64_t gsm7_part = 153;
constexpr std::int64_t ucs2_single = 70;
constexpr std::int64_t ucs2_part = 67;

// The GSM 03.38 default alphabet, as Unicode code points.
constexpr char32_t gsm7_basic[] = {U'@',  U'£', U'$', U'¥', U'è', U'é', U'ù', U'ì', U'ò', U'Ç', U'\n', U'Ø', U'ø',
                                   U'\r', U'Å', U'å', U'Δ', U'_', U'Φ', U'Γ', U'Λ', U'Ω', U'Π', U'Ψ',  U'Σ', U'Θ',
                                   U'Ξ',  U'Æ', U'æ', U'ß', U'É', U' ', U'!', U'"', U'#', U'¤', U'%',  U'&', U'\'',
                                   U'(',  U')', U'*', U'+', U',', U'-', U'.', U'/', U':', U';', U'<',  U'=', U'>',
                                   U'?',  U'¡', U'Ä', U'Ö', U'Ñ', U'Ü', U'§', U'¿', U'ä', U'ö', U'ñ',  U'ü', U'à'};
// Characters reached through the escape code: two septets each.
constexpr char32_t gsm7_extension[] = {U'^', U'{', U'}', U'\\', U'[', U'~', U']', U'|', U'€', U'\f'};

bool in(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// Septets of one character in GSM-7, or 0 when it has none.
int gsm7_septets(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) return 1;
  // The table is a plain array with no terminating zero, so its size has to be passed along.
  if (in({gsm7_basic, std::size(gsm7_basic)}, c)) return 1;
  if (in({gsm7_extension, std::size(gsm7_extension)}, c)) return 2;
  return 0;
}

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length, which relies on valid UTF-8. The euro sign, E2 82 AC,
    // starts as 2 and gains six bits from each following byte, ending at 0x20AC.
    const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < length && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

// Parts of a concatenated message; a character's units never straddle two parts.
std::int64_t parts(const std::vector<int>& widths, std::int64_t room) {
  std::int64_t count = 1;
  std::int64_t used = 0;
  for (int w : widths) {
    // With 152 septets used, a two-septet character would reach 154, so it opens a new part and
    // one septet stays empty. This is why dividing the total by the room could give too few parts.
    if (used + w > room) {
      ++count;
      used = 0;
    }
    used += w;
  }
  return count;
}

}  // namespace

segment_count count_segments(std::string_view text) {
  const auto chars = code_points(text);
  if (chars.empty()) return {};
  std::vector<int> widths;
  widths.reserve(chars.size());
  bool gsm7 = true;
  for (char32_t c : chars) {
    const int septets = gsm7_septets(c);
    if (septets == 0) {
      gsm7 = false;
      break;
    }
    widths.push_back(septets);
  }
  if (!gsm7) {
    // The GSM-7 attempt stopped partway, so its widths are discarded. Code points above 0xFFFF
    // need a surrogate pair, hence two units.
    widths.clear();
    for (char32_t c : chars) widths.push_back(c > 0xFFFF ? 2 : 1);
  }
  std::int64_t units = 0;
  for (int w : widths) units += w;
  const std::int64_t single = gsm7 ? gsm7_single : ucs2_single;
  const std::int64_t part = gsm7 ? gsm7_part : ucs2_part;
  const auto encoding = gsm7 ? sms_encoding::gsm7 : sms_encoding::ucs2;
  // The larger single-message room applies only when everything fits: 160 septets are one segment,
  // 161 are two. The units reported leave out headers and unused room.
  return {encoding, units <= single ? 1 : parts(widths, part), units};
}

std::string_view name_of(sms_encoding encoding) { return encoding == sms_encoding::gsm7 ? "gsm7" : "ucs2"; }

}  // namespace tavelo::blasts
