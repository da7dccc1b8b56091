/*
 * Holds a set of command names per window and answers whether a pair is in it. Anything not listed
 * is refused, so a new command with granted scope stays unreachable until its exact name is added
 * to the table here.
 */
#include "command_grants.hpp"

#include <array>

#include "app_config.hpp"

namespace tavelo {
namespace {

constexpr std::array main_window_commands{
    "process_exit",
    "process_restart",
    "window_start_dragging",
    "window_toggle_maximize",
    "updater_check",
    "updater_download",
    "updater_install",
    "updater_download_and_install",
    "store_load",
    "store_get_store",
    "store_get",
    "store_set",
    "store_has",
    "store_delete",
    "store_keys",
    "store_values",
    "store_entries",
    "store_length",
    "store_clear",
    "store_reset",
    "store_reload",
    "store_save",
};

}  // namespace

// The window's set is created on its first grant; granting the same command again changes nothing.
void command_grants::allow(std::string_view window, std::string_view command) {
  auto it = by_window_.find(window);
  if (it == by_window_.end()) it = by_window_.emplace(std::string(window), std::set<std::string, std::less<>>{}).first;
  it->second.emplace(command);
}

// Looks up without inserting, so asking about an unknown window gives false and leaves no entry
// behind.
bool command_grants::allows(std::string_view window, std::string_view command) const {
  auto it = by_window_.find(window);
  return it != by_window_.end() && it->second.contains(command);
}

command_grants default_grants() {
  command_grants grants;
  for (std::string_view command : main_window_commands) grants.allow(main_window_label, command);
  return grants;
}

}  // namespace tavelo
