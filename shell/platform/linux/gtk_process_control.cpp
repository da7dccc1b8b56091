#include "gtk_process_control.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gobject_ptr.hpp"

namespace tavelo::linux_shell {
namespace {

// The running executable, even when it was started through a relative path or a symlink.
constexpr const char* self_executable = "/proc/self/exe";

// Resolved at start: an update moves the running file away and puts the new version at this
// path, which is the one a restart must start.
std::expected<std::string, std::string> resolve_executable() {
  gerror_ptr error;
  gchar_ptr path(g_file_read_link(self_executable, gerror_out(error)));
  if (!path) return std::unexpected("cannot find the running executable: " + error_text(error, "unknown error"));
  return std::string(path.get());
}

}  // namespace

gtk_process_control::gtk_process_control(GtkApplication* app) : app_(app), executable_(resolve_executable()) {}

void gtk_process_control::close_windows() {
  // Destroying the main window ends the run; the reply to the page is already queued by then.
  while (auto* windows = gtk_application_get_windows(app_)) gtk_window_destroy(GTK_WINDOW(windows->data));
}

void gtk_process_control::exit(int status) {
  status_ = status;
  close_windows();
}

std::expected<void, std::string> gtk_process_control::restart() {
  if (!executable_) return std::unexpected(executable_.error());
  relaunch_ = true;
  close_windows();
  return {};
}

std::optional<std::string> gtk_process_control::relaunch_path() const {
  if (!relaunch_ || !executable_) return std::nullopt;
  return *executable_;
}

std::string relaunch(const std::string& executable) {
  char* const argv[] = {const_cast<char*>(executable.c_str()), nullptr};
  execv(executable.c_str(), argv);
  return "cannot relaunch " + executable + ": " + std::strerror(errno);
}

}  // namespace tavelo::linux_shell
