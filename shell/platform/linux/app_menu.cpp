/*
 * Builds the menu bar's model and ties its items to actions by name. install_app_menu registers
 * the application's own actions, binds the keys, then fills one submenu per heading and hands the
 * finished model to the caller. Names starting with app. resolve to the actions added here, while
 * those starting with win. are looked up on the window.
 */
#include "app_menu.hpp"

#include <array>

namespace tavelo::linux_shell {
namespace {

struct shortcut {
  const char* action;
  // Unused places are null, and a null first place means the action has no key.
  std::array<const char*, 2> accels;
};

const std::array<shortcut, 11> shortcuts{{
    {"app.quit", {"<Control>q", nullptr}},
    {"win.close", {"<Control>w", nullptr}},
    {"win.undo", {"<Control>z", nullptr}},
    {"win.redo", {"<Control><Shift>z", nullptr}},
    {"win.cut", {"<Control>x", nullptr}},
    {"win.copy", {"<Control>c", nullptr}},
    {"win.paste", {"<Control>v", nullptr}},
    {"win.select-all", {"<Control>a", nullptr}},
    {"win.fullscreen", {"F11", nullptr}},
    {"win.minimize", {"<Control>m", nullptr}},
    {"win.maximize", {nullptr, nullptr}},
}};

// The dialog takes pairs of property name and value, ended by a null.
void show_about(GSimpleAction*, GVariant*, gpointer data) {
  auto* app = GTK_APPLICATION(data);
  const auto& config = fixed_config();
  gtk_show_about_dialog(gtk_application_get_active_window(app), "program-name", config.product_name.c_str(), "version",
                        config.version.c_str(), "logo-icon-name", config.identifier.c_str(), nullptr);
}

// Closing every window lets the application end its run the same way a closed window does.
void quit(GSimpleAction*, GVariant*, gpointer data) {
  // The loop asks for the list again on each turn, because destroying a window takes it out of the
  // application's list and a saved pointer could dangle. An empty list is null and ends it.
  auto* app = GTK_APPLICATION(data);
  while (auto* windows = gtk_application_get_windows(app)) gtk_window_destroy(GTK_WINDOW(windows->data));
}

// The three nulls stand for no parameter, no state and no state handler, so both are plain
// commands.
const std::array<GActionEntry, 2> app_actions{{
    {"about", show_about, nullptr, nullptr, nullptr, {}},
    {"quit", quit, nullptr, nullptr, nullptr, {}},
}};

// The returned pointer is borrowed and valid only while the menu lives. Items added later still
// show up, since the menu links to the section instead of copying it.
GMenu* section_of(GMenu* menu) {
  gobject_ptr<GMenu> section(g_menu_new());
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(section.get()));
  return section.get();  // the menu keeps it alive
}

// With no items, as for Help, the submenu holds one empty section.
void add_submenu(GMenu* bar, const char* label, std::initializer_list<std::array<const char*, 2>> items) {
  gobject_ptr<GMenu> submenu(g_menu_new());
  auto* section = section_of(submenu.get());
  for (const auto& [item_label, action] : items) g_menu_append(section, item_label, action);
  g_menu_append_submenu(bar, label, G_MENU_MODEL(submenu.get()));
}

}  // namespace

gobject_ptr<GMenuModel> install_app_menu(GtkApplication* app, const app_config& config) {
  // The last argument is what show_about and quit receive as data.
  g_action_map_add_action_entries(G_ACTION_MAP(app), app_actions.data(), static_cast<int>(app_actions.size()), app);
  for (const auto& [action, accels] : shortcuts) {
    // GTK reads the keys up to the first null, so the third place ends a full pair. For
    // win.maximize the list starts with null, which leaves it without keys.
    std::array<const char*, 3> list{accels[0], accels[1], nullptr};
    gtk_application_set_accels_for_action(app, action, list.data());
  }

  gobject_ptr<GMenu> bar(g_menu_new());
  {
    // About and Quit go into separate sections, which GTK sets apart with a separator.
    gobject_ptr<GMenu> app_submenu(g_menu_new());
    g_menu_append(section_of(app_submenu.get()), ("About " + config.product_name).c_str(), "app.about");
    g_menu_append(section_of(app_submenu.get()), ("Quit " + config.product_name).c_str(), "app.quit");
    g_menu_append_submenu(bar.get(), config.product_name.c_str(), G_MENU_MODEL(app_submenu.get()));
  }
  add_submenu(bar.get(), "File", {{"Close Window", "win.close"}});
  add_submenu(bar.get(), "Edit",
              {{"Undo", "win.undo"},
               {"Redo", "win.redo"},
               {"Cut", "win.cut"},
               {"Copy", "win.copy"},
               {"Paste", "win.paste"},
               {"Select All", "win.select-all"}});
  add_submenu(bar.get(), "View", {{"Enter Full Screen", "win.fullscreen"}});
  add_submenu(bar.get(), "Window",
              {{"Minimize", "win.minimize"}, {"Maximize", "win.maximize"}, {"Close Window", "win.close"}});
  add_submenu(bar.get(), "Help", {});
  return gobject_ptr<GMenuModel>(G_MENU_MODEL(bar.release()));
}

}  // namespace tavelo::linux_shell
