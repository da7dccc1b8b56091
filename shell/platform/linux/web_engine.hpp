#pragma once
// The web context, network session and settings every view of the app shares.

#include <webkit/webkit.h>

#include "gobject_ptr.hpp"
#include "packed_files.hpp"

namespace tavelo::linux_shell {

class web_engine {
 public:
  // With automation the context accepts a WebDriver session and views use its network session.
  web_engine(const packed_files& files, bool automation);

  // A new view (floating reference, for a container to own) with its own content manager.
  WebKitWebView* new_view() const;
  WebKitWebContext* context() const { return context_.get(); }
  bool automation() const { return automation_; }

 private:
  bool automation_;
  gobject_ptr<WebKitWebContext> context_;
  gobject_ptr<WebKitNetworkSession> session_;
  gobject_ptr<WebKitSettings> settings_;
};

}  // namespace tavelo::linux_shell
