#pragma once
// Window commands the interface's drag regions use (the title bar is drawn by the page).

#include <expected>
#include <string>

#include "command_dispatcher.hpp"

namespace tavelo {

class window_control {
 public:
  virtual ~window_control() = default;
  virtual std::expected<void, std::string> start_dragging() = 0;
  virtual void toggle_maximize() = 0;
};

void add_window_commands(command_dispatcher& dispatcher, window_control& window);

}  // namespace tavelo
