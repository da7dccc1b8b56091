#pragma once
// The web view that shows the app's page, made and loading before the window exists: the web
// process, whose start is the longest wait of an app start (bench/shell), starts while GTK
// registers the application and builds the window around the view. Navigation rules and the
// command bridge are in place before the first request.

#include <webkit/webkit.h>

#include <memory>

#include "app_config.hpp"
#include "command_bridge.hpp"
#include "gobject_ptr.hpp"
#include "link_commands.hpp"
#include "page_bridge.hpp"
#include "web_engine.hpp"

namespace tavelo::linux_shell {

class app_view {
 public:
  // The configuration, the bridge and the opener must outlive the view.
  app_view(const app_config& config, const web_engine& engine, const command_bridge& bridge, link_opener& opener);
  app_view(const app_view&) = delete;
  app_view& operator=(const app_view&) = delete;

  WebKitWebView* get() const { return view_.get(); }

 private:
  gobject_ptr<WebKitWebView> view_;
  std::unique_ptr<page_bridge> bridge_;
};

}  // namespace tavelo::linux_shell
