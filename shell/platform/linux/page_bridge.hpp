#pragma once
// Connects a web view's script messages to the command bridge and injects its script.

#include <webkit/webkit.h>

#include <string>

#include "command_bridge.hpp"

namespace tavelo::linux_shell {

class page_bridge {
 public:
  // The bridge and the view must outlive this object; the view's content manager is used.
  page_bridge(const command_bridge& bridge, std::string window_label, WebKitWebView* view);
  ~page_bridge();
  page_bridge(const page_bridge&) = delete;
  page_bridge& operator=(const page_bridge&) = delete;

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);

  const command_bridge& bridge_;
  std::string window_label_;
  WebKitWebView* view_;
  WebKitUserContentManager* content_manager_;
  gulong handler_id_ = 0;
};

}  // namespace tavelo::linux_shell
