#pragma once
// The app's one window: a client-side-decorated window whose web view fills it, with the app menu
// and the window buttons floating over the top-right corner, where the interface's top bar keeps
// nothing.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <expected>
#include <memory>
#include <string>

#include "app_config.hpp"
#include "gobject_ptr.hpp"
#include "window_commands.hpp"

namespace tavelo::linux_shell {

class main_window final : public window_control {
 public:
  // Puts the app's view (see app_view) in a new window of `app`.
  main_window(GtkApplication* app, const app_config& config, WebKitWebView* view, GMenuModel* menu);
  main_window(const main_window&) = delete;
  main_window& operator=(const main_window&) = delete;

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
  static gboolean place_corner(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* place, gpointer self);
  void add_window_actions();
  GtkWidget* make_corner(GMenuModel* menu);

  gobject_ptr<GtkWindow> window_;
  gobject_ptr<WebKitWebView> view_;
  GtkWidget* corner_ = nullptr;  // owned by the window
  GdkRectangle corner_place_{};
  pointer_press press_;
};

}  // namespace tavelo::linux_shell
