#pragma once
// Where the window may go. The view shows only the application's own pages; links a person
// follows to the web, to mail or to a phone open in the system's handler for them; everything
// else (other schemes, pages a script redirects to, second windows) is refused.

#include <string_view>

#include "app_config.hpp"

namespace tavelo {

enum class navigation_target {
  frame,       // the page in the window, or a frame inside it: the engine does not say which
  new_window,  // target="_blank", window.open
};

struct navigation_request {
  std::string_view url;
  navigation_target target = navigation_target::frame;
  // Started by a click or a key press rather than by a script on its own.
  bool user_gesture = false;
};

enum class navigation_verdict {
  load,          // the view goes there
  open_outside,  // the system's handler for the address opens it; the view stays
  refuse,        // nothing happens
};

navigation_verdict decide_navigation(const app_config& config, const navigation_request& request);

// True for the addresses the system's handlers open for the app: http(s), mailto and tel.
bool is_external_link(std::string_view url);

}  // namespace tavelo
