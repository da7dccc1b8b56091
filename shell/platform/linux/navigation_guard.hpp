#pragma once
// Applies the navigation policy to a web view's decisions: where its frames may go, what opens
// in the desktop's handlers instead, and that no second window opens.

#include <webkit/webkit.h>

#include "app_config.hpp"
#include "link_commands.hpp"

namespace tavelo::linux_shell {

// The configuration and the opener must outlive the view.
void guard_navigation(WebKitWebView* view, const app_config& config, link_opener& opener);

}  // namespace tavelo::linux_shell
