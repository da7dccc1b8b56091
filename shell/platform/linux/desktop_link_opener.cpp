#include "desktop_link_opener.hpp"

#include <gtk/gtk.h>

#include <memory>

#include "gobject_ptr.hpp"

namespace tavelo::linux_shell {
namespace {

struct launch {
  std::string url;
  link_opener::done_reply done;
};

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<launch> finished(static_cast<launch*>(data));
  gerror_ptr error;
  if (!g_app_info_launch_default_for_uri_finish(result, gerror_out(error))) {
    auto reason = error_text(error, "no handler answered");
    return finished->done(std::unexpected("cannot open " + finished->url + ": " + reason));
  }
  finished->done({});
}

}  // namespace

void desktop_link_opener::open(const std::string& url, done_reply done) {
  // The display's launch context hands the handler our display and a startup notification.
  gobject_ptr<GAppLaunchContext> context;
  if (auto* display = gdk_display_get_default()) {
    context.reset(G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
  }
  // Asynchronous: a handler started over D-Bus may take a while to answer.
  auto* started = new launch{url, std::move(done)};
  g_app_info_launch_default_for_uri_async(url.c_str(), context.get(), nullptr, on_launched, started);
}

}  // namespace tavelo::linux_shell
