#include "main_window.hpp"

#include <array>
#include <cstdio>

#include "build_settings.hpp"

namespace tavelo::linux_shell {
namespace {

// The buttons sit at the right end, where GNOME and most Linux desktops put them; the interface
// keeps its own controls (the settings button) at the left end of its top bar.
constexpr const char* corner_layout = ":minimize,maximize,close";
constexpr int corner_margin = 6;

// Without a compositing manager GTK draws "solid" client-side decorations: a 1 px border and a
// 4 px padding inside the window, which would leave a frame around the page. The page is the
// whole window, as with a compositor, where the shadow lies outside the window's size.
constexpr const char* window_css = "window.tavelo-main.solid-csd { padding: 0; border-width: 0; box-shadow: none; }";
constexpr const char* window_css_class = "tavelo-main";

void run_editing(GSimpleAction*, GVariant*, gpointer data, const char* command) {
  webkit_web_view_execute_editing_command(static_cast<main_window*>(data)->view(), command);
}

template <const char* Command>
void editing_action(GSimpleAction* action, GVariant* parameter, gpointer data) {
  run_editing(action, parameter, data, Command);
}

constexpr char undo_command[] = WEBKIT_EDITING_COMMAND_UNDO;
constexpr char redo_command[] = WEBKIT_EDITING_COMMAND_REDO;
constexpr char cut_command[] = WEBKIT_EDITING_COMMAND_CUT;
constexpr char copy_command[] = WEBKIT_EDITING_COMMAND_COPY;
constexpr char paste_command[] = WEBKIT_EDITING_COMMAND_PASTE;
constexpr char select_all_command[] = WEBKIT_EDITING_COMMAND_SELECT_ALL;

GtkWindow* window_of(gpointer data) { return static_cast<main_window*>(data)->window(); }

void close_action(GSimpleAction*, GVariant*, gpointer data) { gtk_window_close(window_of(data)); }
void minimize_action(GSimpleAction*, GVariant*, gpointer data) { gtk_window_minimize(window_of(data)); }
void maximize_action(GSimpleAction*, GVariant*, gpointer data) { static_cast<main_window*>(data)->toggle_maximize(); }
void fullscreen_action(GSimpleAction*, GVariant*, gpointer data) {
  auto* window = window_of(data);
  if (gtk_window_is_fullscreen(window)) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

const std::array<GActionEntry, 10> window_actions{{
    {"close", close_action, nullptr, nullptr, nullptr, {}},
    {"undo", editing_action<undo_command>, nullptr, nullptr, nullptr, {}},
    {"redo", editing_action<redo_command>, nullptr, nullptr, nullptr, {}},
    {"cut", editing_action<cut_command>, nullptr, nullptr, nullptr, {}},
    {"copy", editing_action<copy_command>, nullptr, nullptr, nullptr, {}},
    {"paste", editing_action<paste_command>, nullptr, nullptr, nullptr, {}},
    {"select-all", editing_action<select_all_command>, nullptr, nullptr, nullptr, {}},
    {"fullscreen", fullscreen_action, nullptr, nullptr, nullptr, {}},
    {"minimize", minimize_action, nullptr, nullptr, nullptr, {}},
    {"maximize", maximize_action, nullptr, nullptr, nullptr, {}},
}};

// The page asked to close (window.close(), or a WebDriver session ending): the window goes.
// gtk_window_close would do nothing for a window that is not realized (yet, or any more).
void on_view_close(WebKitWebView*, gpointer window) { gtk_window_destroy(GTK_WINDOW(window)); }

void add_window_css() {
  static bool added = false;
  if (added) return;
  added = true;
  gobject_ptr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), window_css, -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

main_window::main_window(GtkApplication* app, const app_config& app_settings, WebKitWebView* view, GMenuModel* menu)
    : window_(retain(GTK_WINDOW(gtk_application_window_new(app)))), view_(retain(view)) {
  auto* window = window_.get();
  const auto& config = app_settings.main_window;
  g_signal_connect(view_.get(), "close", G_CALLBACK(on_view_close), window);
  add_window_css();
  gtk_widget_add_css_class(GTK_WIDGET(window), window_css_class);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  gtk_widget_set_size_request(GTK_WIDGET(window), config.min_width, config.min_height);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_decorated(window, config.decorated);
  if (!config.title_visible) {
    // An empty, hidden title bar keeps client-side decorations (shadow, resize edges) while the
    // page fills the window.
    auto* no_titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_visible(no_titlebar, FALSE);
    gtk_window_set_titlebar(window, no_titlebar);
  }

  auto* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), GTK_WIDGET(view_.get()));
  corner_ = make_corner(menu);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), corner_);
  g_signal_connect(overlay, "get-child-position", G_CALLBACK(place_corner), this);
  gtk_window_set_child(window, overlay);

  auto* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
  g_signal_connect(click, "pressed", G_CALLBACK(on_press), this);
  g_signal_connect(click, "released", G_CALLBACK(on_release), this);
  gtk_widget_add_controller(GTK_WIDGET(view_.get()), GTK_EVENT_CONTROLLER(click));
  add_window_actions();
}

GtkWidget* main_window::make_corner(GMenuModel* menu) {
  auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, corner_margin);
  auto* menu_button = gtk_menu_button_new();
  gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(menu_button), "open-menu-symbolic");
  gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(menu_button), menu);
  gtk_menu_button_set_has_frame(GTK_MENU_BUTTON(menu_button), FALSE);
  gtk_widget_set_tooltip_text(menu_button, "Menu");
  gtk_box_append(GTK_BOX(row), menu_button);
  auto* controls = gtk_window_controls_new(GTK_PACK_END);
  gtk_window_controls_set_decoration_layout(GTK_WINDOW_CONTROLS(controls), corner_layout);
  gtk_box_append(GTK_BOX(row), controls);

  // The strip around the buttons moves the window, as a title bar would.
  auto* handle = gtk_window_handle_new();
  gtk_window_handle_set_child(GTK_WINDOW_HANDLE(handle), row);
  for (auto* set_margin : {gtk_widget_set_margin_top, gtk_widget_set_margin_start, gtk_widget_set_margin_end,
                           gtk_widget_set_margin_bottom}) {
    set_margin(row, corner_margin);
  }
  return handle;
}

// Top right at its natural size. Test builds report where that is on standard error whenever it
// changes, so a test can check that nothing of the interface lies under the buttons.
gboolean main_window::place_corner(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* place, gpointer data) {
  auto* self = static_cast<main_window*>(data);
  if (child != self->corner_) return FALSE;
  int width = 0;
  int height = 0;
  gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
  gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr, nullptr);
  *place =
      GdkRectangle{.x = gtk_widget_get_width(GTK_WIDGET(overlay)) - width, .y = 0, .width = width, .height = height};
  if constexpr (build_settings::automation) {
    auto& last = self->corner_place_;
    if (place->x != last.x || place->y != last.y || place->width != last.width || place->height != last.height) {
      std::fprintf(stderr, "tavelo: window controls at %d,%d %dx%d\n", place->x, place->y, place->width, place->height);
    }
  }
  self->corner_place_ = *place;
  return TRUE;
}

void main_window::add_window_actions() {
  g_action_map_add_action_entries(G_ACTION_MAP(window_.get()), window_actions.data(),
                                  static_cast<int>(window_actions.size()), this);
}

void main_window::present() {
  gtk_window_present(window_.get());
  gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
}

void main_window::on_press(GtkGestureClick* gesture, int, double x, double y, gpointer data) {
  auto* self = static_cast<main_window*>(data);
  auto* event_controller = GTK_EVENT_CONTROLLER(gesture);
  double window_x = 0;
  double window_y = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(self->view_.get()), GTK_WIDGET(self->window_.get()), x, y, &window_x,
                                   &window_y);
  // Surface coordinates include the client-side shadow around the window.
  double shadow_x = 0;
  double shadow_y = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(self->window_.get()), &shadow_x, &shadow_y);
  self->press_ = pointer_press{
      .device = gtk_event_controller_get_current_event_device(event_controller),
      .button = static_cast<int>(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture))),
      .x = window_x + shadow_x,
      .y = window_y + shadow_y,
      .time = gtk_event_controller_get_current_event_time(event_controller),
      .held = true,
  };
}

void main_window::on_release(GtkGestureClick*, int, double, double, gpointer data) {
  static_cast<main_window*>(data)->press_.held = false;
}

std::expected<void, std::string> main_window::start_dragging() {
  if (!press_.held || press_.device == nullptr) {
    return std::unexpected(std::string("a window drag needs a pointer button held down in the window"));
  }
  auto* surface = gtk_native_get_surface(GTK_NATIVE(window_.get()));
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) {
    return std::unexpected(std::string("the window is not shown"));
  }
  press_.held = false;  // the window manager owns the pointer from here on
  gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), press_.device, press_.button, press_.x, press_.y, press_.time);
  return {};
}

void main_window::toggle_maximize() {
  if (gtk_window_is_maximized(window_.get())) {
    gtk_window_unmaximize(window_.get());
  } else {
    gtk_window_maximize(window_.get());
  }
}

}  // namespace tavelo::linux_shell
