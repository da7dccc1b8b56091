#pragma once
// Ends the GTK application on request and, for a restart, relaunches the executable once the
// application has shut down.

#include <gtk/gtk.h>

#include <expected>
#include <optional>
#include <string>

#include "process_commands.hpp"

namespace tavelo::linux_shell {

// Replaces the process with a fresh copy of the executable; returns only when that fails.
std::string relaunch(const std::string& executable);

class gtk_process_control final : public process_control {
 public:
  explicit gtk_process_control(GtkApplication* app);

  void exit(int status) override;
  std::expected<void, std::string> restart() override;

  int status() const { return status_; }
  // The executable to start once everything is torn down, when a restart was asked for.
  std::optional<std::string> relaunch_path() const;

 private:
  void close_windows();

  GtkApplication* app_;
  int status_ = 0;
  std::expected<std::string, std::string> executable_;
  bool relaunch_ = false;
};

}  // namespace tavelo::linux_shell
