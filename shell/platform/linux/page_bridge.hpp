#pragma once
// Connects a web view's script messages to the command bridge, injects its script into the app's
// own pages and tells the bridge which document is committed in the view.

#include <webkit/webkit.h>

#include <string>
#include <vector>

#include "command_bridge.hpp"
#include "page_state.hpp"

namespace tavelo::linux_shell {

class page_bridge {
 public:
  // The bridge and the view must outlive this object; the view's content manager is used. The
  // script runs only in top frames whose address matches one of `page_patterns` (WebKit's
  // "scheme://host/path*" patterns).
  page_bridge(const command_bridge& bridge, std::string window_label, WebKitWebView* view,
              const std::vector<std::string>& page_patterns);
  ~page_bridge();
  page_bridge(const page_bridge&) = delete;
  page_bridge& operator=(const page_bridge&) = delete;

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  const command_bridge& bridge_;
  std::string window_label_;
  WebKitWebView* view_;
  WebKitUserContentManager* content_manager_;
  page_state page_;
  gulong message_handler_ = 0;
  gulong load_handler_ = 0;
};

}  // namespace tavelo::linux_shell
