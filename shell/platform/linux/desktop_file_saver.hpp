#pragma once
// Saves files where the user chooses, through the desktop's save dialog (the portal's when the
// app runs sandboxed), above the main window.

#include <gtk/gtk.h>

#include "file_commands.hpp"

namespace tavelo::linux_shell {

class desktop_file_saver final : public file_saver {
 public:
  // The window the dialog belongs to; until set, the dialog stands alone.
  void set_parent(GtkWindow* parent) { parent_ = parent; }
  void save(const std::string& suggested_name, std::string contents, done_reply done) override;

 private:
  GtkWindow* parent_ = nullptr;
};

}  // namespace tavelo::linux_shell
