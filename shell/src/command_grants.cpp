#include "command_grants.hpp"

#include <array>

#include "app_config.hpp"

namespace tavelo {
namespace {

constexpr std::array main_window_commands{
    "process_exit",  "process_restart",  "window_start_dragging", "window_toggle_maximize",
    "updater_check", "updater_download", "updater_install",       "updater_download_and_install",
};

}  // namespace

void command_grants::allow(std::string_view window, std::string_view command) {
  auto it = by_window_.find(window);
  if (it == by_window_.end()) it = by_window_.emplace(std::string(window), std::set<std::string, std::less<>>{}).first;
  it->second.emplace(command);
}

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
