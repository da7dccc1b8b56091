#include "page_bridge.hpp"

#include <memory>

#include "gobject_ptr.hpp"

namespace tavelo::linux_shell {
namespace {

struct reply_unref {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};
using reply_ptr = std::unique_ptr<WebKitScriptMessageReply, reply_unref>;

struct user_script_unref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};

}  // namespace

page_bridge::page_bridge(const command_bridge& bridge, std::string window_label, WebKitWebView* view)
    : bridge_(bridge),
      window_label_(std::move(window_label)),
      view_(view),
      content_manager_(webkit_web_view_get_user_content_manager(view)) {
  std::string script(bridge_script());
  std::unique_ptr<WebKitUserScript, user_script_unref> user_script(
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content_manager_, user_script.get());
  std::string name(bridge_handler_name);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_, name.c_str(), nullptr);
  auto signal = "script-message-with-reply-received::" + name;
  handler_id_ = g_signal_connect(content_manager_, signal.c_str(), G_CALLBACK(on_message), this);
}

page_bridge::~page_bridge() { g_signal_handler_disconnect(content_manager_, handler_id_); }

gboolean page_bridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                 gpointer data) {
  auto* self = static_cast<page_bridge*>(data);
  gchar_ptr text(jsc_value_is_string(message) ? jsc_value_to_string(message) : g_strdup(""));
  const char* page = webkit_web_view_get_uri(self->view_);
  auto context = retain(jsc_value_get_context(message));
  // The reply may come after this handler returns (commands that wait), so it is kept alive.
  auto kept = std::make_shared<reply_ptr>(webkit_script_message_reply_ref(reply));
  self->bridge_.receive(self->window_label_, page ? page : "", text.get(),
                        [kept, context = std::shared_ptr<JSCContext>(std::move(context))](std::string envelope) {
                          gobject_ptr<JSCValue> value(jsc_value_new_string(context.get(), envelope.c_str()));
                          webkit_script_message_reply_return_value(kept->get(), value.get());
                        });
  return TRUE;
}

}  // namespace tavelo::linux_shell
