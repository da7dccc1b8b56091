#pragma once
// Lets WebKitWebDriver drive the main window (test builds started with --automation only).

#include <webkit/webkit.h>

#include "app_config.hpp"

namespace tavelo::linux_shell {

// Answers the driver's session with the app's name and version and hands it the main view.
void accept_automation(WebKitWebContext* context, WebKitWebView* view);

}  // namespace tavelo::linux_shell
