#include "automation.hpp"

#include <cstdio>

#include "build_settings.hpp"
#include "gobject_ptr.hpp"

namespace tavelo::linux_shell {
namespace {

WebKitWebView* hand_over_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  const auto& config = fixed_config();
  glib_ptr<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), config.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(config.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info.get(), major, minor, micro);
  webkit_automation_session_set_application_info(session, info.get());
  // Tied to the view: once the view is gone the driver gets no view rather than a freed one.
  g_signal_connect_object(session, "create-web-view", G_CALLBACK(hand_over_view), view, GConnectFlags{});
}

}  // namespace

void accept_automation(WebKitWebContext* context, WebKitWebView* view) {
  // Only test builds can be asked for automation (see main.cpp); the check keeps it that way.
  if constexpr (!build_settings::automation) return;
  g_signal_connect_object(context, "automation-started", G_CALLBACK(on_started), view, GConnectFlags{});
}

}  // namespace tavelo::linux_shell
