#include "automation.hpp"

#include <cstdio>

#include "app_config.hpp"
#include "build_settings.hpp"
#include "gobject_ptr.hpp"

namespace tavelo::linux_shell {
namespace {

WebKitWebView* hand_over_view(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void describe_app(WebKitAutomationSession* session) {
  const auto& config = fixed_config();
  glib_ptr<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), config.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(config.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info.get(), major, minor, micro);
  webkit_automation_session_set_application_info(session, info.get());
}

}  // namespace

automation_host::automation_host(WebKitWebContext* context, WebKitWebView* view, std::function<void()> session_ended)
    : context_(context), view_(view), session_ended_(std::move(session_ended)) {
  // Only test builds can be asked for automation (see main.cpp); the check keeps it that way.
  if constexpr (!build_settings::automation) return;
  started_handler_ = g_signal_connect(context_, "automation-started", G_CALLBACK(on_started), this);
}

automation_host::~automation_host() {
  if (started_handler_ != 0) g_signal_handler_disconnect(context_, started_handler_);
  if (session_ != nullptr) g_object_weak_unref(G_OBJECT(session_), on_session_gone, this);
  if (end_report_ != 0) g_source_remove(end_report_);
}

void automation_host::on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* self = static_cast<automation_host*>(data);
  describe_app(session);
  // Tied to the view: once the view is gone the driver gets no view rather than a freed one.
  g_signal_connect_object(session, "create-web-view", G_CALLBACK(hand_over_view), self->view_, GConnectFlags{});
  // The engine holds its session object exactly as long as the session lasts; nothing else tells
  // the application that a session is over.
  if (self->session_ != nullptr) g_object_weak_unref(G_OBJECT(self->session_), on_session_gone, self);
  self->session_ = session;
  g_object_weak_ref(G_OBJECT(session), on_session_gone, self);
}

void automation_host::on_session_gone(gpointer data, GObject*) {
  auto* self = static_cast<automation_host*>(data);
  self->session_ = nullptr;
  // Called while the engine is still tearing its session down; windows are not closed under it.
  if (self->end_report_ == 0) self->end_report_ = g_idle_add(report_end, self);
}

gboolean automation_host::report_end(gpointer data) {
  auto* self = static_cast<automation_host*>(data);
  self->end_report_ = 0;
  self->session_ended_();
  return G_SOURCE_REMOVE;
}

}  // namespace tavelo::linux_shell
