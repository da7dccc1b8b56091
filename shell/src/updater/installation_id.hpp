#pragma once
// The id this installation sends with its update checks, so that the feed can offer a release to a
// growing share of installations (a staged roll-out) and always to the same ones. It is random,
// made on the first check and kept in the per-user data folder; it says nothing about the user.
#include <filesystem>
#include <string>

namespace tavelo::updater {

// The HTTP header that carries it.
inline constexpr std::string_view installation_header = "Tavelo-Installation";

// The id kept in `file`, made and kept there first if there is none. Empty when it can be neither
// read nor kept: checks then go without one (and get fully rolled-out releases only), rather than
// with a new id each time that would move the installation between roll-out shares.
std::string installation_id(const std::filesystem::path& file);

}  // namespace tavelo::updater
