#pragma once
// Lets WebKitWebDriver drive the main window (test builds started with --automation only).

#include <webkit/webkit.h>

#include <functional>

namespace tavelo::linux_shell {

// Answers the driver's session with the app's name and version and hands it the main view. A
// process started for a driver lives for that driver's session: `session_ended` is called (from
// the main loop, never inside the engine's own call) once the session is over, whether the driver
// deleted it, went away, or the engine ended it because one of its processes died.
class automation_host {
 public:
  automation_host(WebKitWebContext* context, WebKitWebView* view, std::function<void()> session_ended);
  ~automation_host();
  automation_host(const automation_host&) = delete;
  automation_host& operator=(const automation_host&) = delete;

 private:
  static void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static void on_session_gone(gpointer self, GObject* session);
  static gboolean report_end(gpointer self);

  WebKitWebContext* context_;
  WebKitWebView* view_;
  std::function<void()> session_ended_;
  gulong started_handler_ = 0;
  WebKitAutomationSession* session_ = nullptr;  // not owned: watched until the engine drops it
  guint end_report_ = 0;
};

}  // namespace tavelo::linux_shell
