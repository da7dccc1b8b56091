#pragma once
// The app's one window: a client-side-decorated window whose web view fills it, with the window
// buttons and the app menu floating over the top-left corner (the interface leaves room there).

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <expected>
#include <memory>
#include <string>

#include "app_config.hpp"
#include "gobject_ptr.hpp"
#include "page_bridge.hpp"
#include "web_engine.hpp"
#include "window_commands.hpp"

namespace tavelo::linux_shell {

class main_window final : public window_control {
 public:
  main_window(GtkApplication* app, const window_config& config, const web_engine& engine,
              const command_bridge& bridge, GMenuModel* menu);
  main_window(const main_window&) = delete;
  main_window& operator=(const main_window&) = delete;

  void load(const std::string& url);
  void present();
  GtkWindow* window() const { return window_.get(); }
  WebKitWebView* view() const { return view_.get(); }

  std::expected<void, std::string> start_dragging() override;
  void toggle_maximize() override;

 private:
  // The last pointer press inside the view: a drag region asks to move the window while the
  // button is still held, and the window manager needs that press to start the move.
  struct pointer_press {
    GdkDevice* device = nullptr;
    int button = 0;
    double x = 0;
    double y = 0;
    guint32 time = 0;
    bool held = false;
  };

  static void on_press(GtkGestureClick*, int, double x, double y, gpointer self);
  static void on_release(GtkGestureClick*, int, double, double, gpointer self);
  void add_window_actions();
  GtkWidget* make_corner(GMenuModel* menu);

  gobject_ptr<GtkWindow> window_;
  gobject_ptr<WebKitWebView> view_;
  std::unique_ptr<page_bridge> bridge_;
  pointer_press press_;
};

}  // namespace tavelo::linux_shell
