#pragma once
// The standard application menu: app submenu (About, Quit), File, Edit, View, Window, Help.

#include <gtk/gtk.h>

#include "app_config.hpp"
#include "gobject_ptr.hpp"

namespace tavelo::linux_shell {

// Adds the app.about and app.quit actions and the keyboard shortcuts of every item.
gobject_ptr<GMenuModel> install_app_menu(GtkApplication* app, const app_config& config);

}  // namespace tavelo::linux_shell
