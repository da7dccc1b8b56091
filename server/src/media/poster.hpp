#pragma once
// Generated pictures: an event flyer (portrait poster with the name and date) and a venue logo
// (square badge with the initials), as SVG, coloured from a seed so each record looks its own.
#include <cstdint>
#include <string>
#include <string_view>

namespace tavelo::media {

std::string render_flyer(std::string_view title, std::string_view subtitle, std::uint64_t seed);
std::string render_logo(std::string_view name, std::uint64_t seed);

}  // namespace tavelo::media
