/*
 * Builds SVG markup as text from a name and a seed. The seed picks one of eight gradients, and on
 * the flyer it also shifts two background circles, so equal arguments give identical pictures. The
 * flyer breaks its title into lines with wrap and the logo reduces its name to initials; both pass
 * the shortened text through xml_escape last, just before it enters the markup.
 */
#include "media/poster.hpp"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "text/utf8.hpp"

namespace tavelo::media {
namespace {

// Pairs of gradient colours that read well under white text.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> palettes = {{
    {"#1e3a8a", "#9333ea"},
    {"#7c2d12", "#f59e0b"},
    {"#064e3b", "#10b981"},
    {"#831843", "#f43f5e"},
    {"#0c4a6e", "#06b6d4"},
    {"#3b0764", "#ec4899"},
    {"#1f2937", "#6366f1"},
    {"#422006", "#eab308"},
}};
// Characters (code points) per title line on the flyer before wrapping; longer words are cut.
constexpr std::size_t flyer_line_chars = 14;
constexpr std::size_t flyer_max_lines = 4;

// Works byte by byte. The unsigned cast keeps UTF-8 bytes of 0x80 and above, which would be
// negative, and so dropped, where char is signed. Escaping must follow wrapping, or an entity such
// as &amp; would count as five characters and could be cut in half.
std::string xml_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Control characters are not allowed in XML 1.0 text.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out.push_back(c);
    }
  }
  return out;
}

// Fills lines greedily, counting the joining space. "Summer Jazz Night Open Air" gives "Summer
// Jazz" (adding Night would make 17) and "Night Open Air" (exactly 14, which still fits). Text
// beyond the fourth line is dropped without a mark.
std::vector<std::string> wrap(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size() && lines.size() < flyer_max_lines) {
    auto space = text.find(' ', at);
    std::string_view word = text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
    at = space == std::string_view::npos ? text.size() : space + 1;
    if (word.empty()) continue;
    if (!line.empty() && text::char_count(line) + 1 + text::char_count(word) > flyer_line_chars) {
      lines.push_back(std::move(line));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // added.
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += text::prefix_chars(word, flyer_line_chars);
  }
  // When the loop stops because four lines are full, line still holds the word that forced the
  // last break; the size check keeps it from becoming a fifth line.
  if (!line.empty() && lines.size() < flyer_max_lines) lines.push_back(std::move(line));
  return lines;
}

// The first character of the first two words, upper-cased where it is ASCII.
std::string initials(std::string_view name) {
  std::string out;
  int taken = 0;
  for (std::size_t at = 0; at < name.size() && taken < 2;) {
    auto space = name.find(' ', at);
    auto word = name.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
    at = space == std::string_view::npos ? name.size() : space + 1;
    if (word.empty()) continue;
    auto first = text::prefix_chars(word, 1);
    // A single byte is ASCII and can be upper-cased; a longer sequence is one UTF-8 character and
    // is appended whole, since toupper on its separate bytes could corrupt it. "blue note cafe"
    // gives "BN".
    if (first.size() == 1) {
      out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(first[0]))));
    } else {
      out += first;
    }
    ++taken;
  }
  // An empty name, or one made of spaces, still gets a visible badge.
  return out.empty() ? "?" : out;
}

}  // namespace

std::string render_flyer(std::string_view title, std::string_view subtitle, std::uint64_t seed) {
  const auto& [from, to] = palettes[seed % palettes.size()];
  auto lines = wrap(title);
  std::string text;
  // Lines are 68 apart, so moving the start up by 34 for each one keeps the block centred at the
  // same height: one line sits at y 266, four at 164, 232, 300 and 368, well above the bar at 560.
  const int first_y = 300 - static_cast<int>(lines.size()) * 34;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += fmt::format(R"svg(<text x="40" y="{}" font-size="58" font-weight="800">{}</text>)svg",
                        first_y + static_cast<int>(i) * 68, xml_escape(lines[i]));
  }
  const int circle_x = 280 + static_cast<int>(seed >> 8) % 120;
  const int circle_y = 90 + static_cast<int>(seed >> 16) % 120;
  // The svg delimiter is needed because url(#g)" contains the two characters that would end a
  // plain raw string. Arguments fill the braces in order, and a literal brace in the markup would
  // have to be doubled. The second circle mirrors the first through the centre of the 600 by 800
  // canvas.
  return fmt::format(
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="600" height="800" viewBox="0 0 600 800">)svg"
      R"svg(<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="{}"/>)svg"
      R"svg(<stop offset="1" stop-color="{}"/></linearGradient></defs>)svg"
      R"svg(<rect width="600" height="800" fill="url(#g)"/>)svg"
      R"svg(<circle cx="{}" cy="{}" r="170" fill="#ffffff" fill-opacity="0.12"/>)svg"
      R"svg(<circle cx="{}" cy="{}" r="90" fill="#ffffff" fill-opacity="0.10"/>)svg"
      R"svg(<g fill="#ffffff" font-family="DejaVu Sans, Helvetica, Arial, sans-serif">{})svg"
      R"svg(<rect x="40" y="560" width="120" height="6" fill="#ffffff"/>)svg"
      R"svg(<text x="40" y="620" font-size="30" font-weight="600" fill-opacity="0.9">{}</text></g></svg>)svg",
      from, to, circle_x, circle_y, 600 - circle_x, 800 - circle_y, text, xml_escape(subtitle));
}

// The middle anchor at x 128, half the width, centres the text whether there are one or two
// initials.
std::string render_logo(std::string_view name, std::uint64_t seed) {
  const auto& [from, to] = palettes[seed % palettes.size()];
  return fmt::format(
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">)svg"
      R"svg(<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{}"/>)svg"
      R"svg(<stop offset="1" stop-color="{}"/></linearGradient></defs>)svg"
      R"svg(<rect width="256" height="256" rx="48" fill="url(#g)"/>)svg"
      R"svg(<text x="128" y="160" text-anchor="middle" font-size="104" font-weight="800" fill="#ffffff")svg"
      R"svg( font-family="DejaVu Sans, Helvetica, Arial, sans-serif">{}</text></svg>)svg",
      from, to, xml_escape(initials(name)));
}

}  // namespace tavelo::media
