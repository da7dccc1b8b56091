/*
 * Connects the page in a web view to the command bridge: it injects the bridge's script, receives
 * the page's messages and returns each answer as a string. Load events keep page_ in step with the
 * view's document, and messages are passed on with that state and the window label. Answers may
 * come later, so a pending reply holds its own references.
 */
#include "page_bridge.hpp"

#include <memory>

#include "gobject_ptr.hpp"

namespace tavelo::linux_shell {
namespace {

using reply_ptr = glib_ptr<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
using user_script_ptr = glib_ptr<WebKitUserScript, webkit_user_script_unref>;

}  // namespace

page_bridge::page_bridge(const command_bridge& bridge, std::string window_label, WebKitWebView* view,
                         const std::vector<std::string>& page_patterns)
    : bridge_(bridge),
      window_label_(std::move(window_label)),
      view_(view),
      content_manager_(webkit_web_view_get_user_content_manager(view)) {
  auto script = bridge_.page_script();
  // WebKit expects a null-terminated array. The pointers borrow from page_patterns and need to
  // last only until webkit_user_script_new has copied the strings.
  std::vector<const char*> allow_list;
  for (const auto& pattern : page_patterns) allow_list.push_back(pattern.c_str());
  allow_list.push_back(nullptr);
  user_script_ptr user_script(webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list.data(),
                                                     nullptr));
  webkit_user_content_manager_add_script(content_manager_, user_script.get());
  std::string name(bridge_handler_name);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_, name.c_str(), nullptr);
  auto signal = "script-message-with-reply-received::" + name;
  message_handler_ = g_signal_connect(content_manager_, signal.c_str(), G_CALLBACK(on_message), this);
  load_handler_ = g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

page_bridge::~page_bridge() {
  // Both callbacks carry this as their data, so they must be disconnected while the view and its
  // content manager still exist.
  g_signal_handler_disconnect(content_manager_, message_handler_);
  g_signal_handler_disconnect(view_, load_handler_);
}

void page_bridge::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& page = static_cast<page_bridge*>(data)->page_;
  switch (event) {
    // A redirect counts as a fresh start: a load redirected once calls load_started twice, then
    // load_committed and load_finished. A failed load can reach load_finished without a commit.
    case WEBKIT_LOAD_STARTED:
    case WEBKIT_LOAD_REDIRECTED:
      page.load_started();
      break;
    case WEBKIT_LOAD_COMMITTED: {
      // At commit the view's address is the one of the document now on screen.
      const char* uri = webkit_web_view_get_uri(view);
      page.load_committed(uri ? uri : "");
      break;
    }
    case WEBKIT_LOAD_FINISHED:
      page.load_finished();
      break;
  }
}

gboolean page_bridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                 gpointer data) {
  auto* self = static_cast<page_bridge*>(data);
  // A message that is not a string reaches the bridge as empty text; g_strdup lets g_free release
  // either result.
  gchar_ptr text(jsc_value_is_string(message) ? jsc_value_to_string(message) : g_strdup(""));
  auto context = retain(jsc_value_get_context(message));
  // The reply may come after this handler returns (commands that wait), so it is kept alive.
  auto kept = std::make_shared<reply_ptr>(webkit_script_message_reply_ref(reply));
  // The callback captures the reply and the context but not self, so a late answer does not touch
  // this object. Shared pointers keep the lambda copyable, which the move-only holders would not.
  self->bridge_.receive(self->window_label_, self->page_, text.get(),
                        [kept, context = std::shared_ptr<JSCContext>(std::move(context))](std::string envelope) {
                          gobject_ptr<JSCValue> value(jsc_value_new_string(context.get(), envelope.c_str()));
                          webkit_script_message_reply_return_value(kept->get(), value.get());
                        });
  return TRUE;
}

}  // namespace tavelo::linux_shell
