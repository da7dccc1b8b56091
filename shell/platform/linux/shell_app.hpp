#pragma once
// The GTK application: sets up the command set and starts loading the page at once, builds the
// window and the menu around the view on activation, and runs the event loop until the main
// window is gone.

#include <gtk/gtk.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "app_context.hpp"
#include "app_view.hpp"
#include "automation.hpp"
#include "command_bridge.hpp"
#include "command_dispatcher.hpp"
#include "desktop_file_saver.hpp"
#include "desktop_link_opener.hpp"
#include "gobject_ptr.hpp"
#include "gtk_process_control.hpp"
#include "json_store.hpp"
#include "main_window.hpp"
#include "secret_service_credentials.hpp"
#include "token_store.hpp"
#include "update_setup.hpp"
#include "web_engine.hpp"

namespace tavelo::linux_shell {

struct run_options {
  bool automation = false;
};

class shell_app {
 public:
  shell_app(const app_context& context, run_options options);
  ~shell_app();
  shell_app(const shell_app&) = delete;
  shell_app& operator=(const shell_app&) = delete;

  // The process status once the loop ends, or why the application could not run.
  std::expected<int, std::string> run();
  std::optional<std::string> relaunch_path() const { return process_.relaunch_path(); }

 private:
  static void on_activate(GApplication*, gpointer self);
  static void on_window_removed(GtkApplication*, GtkWindow* window, gpointer self);
  std::expected<void, std::string> open_main_window();
  void close_main_window();

  const app_context& context_;
  run_options options_;
  gobject_ptr<GtkApplication> app_;
  gtk_process_control process_;
  // Before the dispatcher: its handlers and pending replies use them.
  secret_service_credentials credentials_;
  token_store tokens_;
  json_stores stores_;
  desktop_link_opener links_;
  desktop_file_saver files_;
  thread_task_runner update_tasks_;
  std::shared_ptr<updater::updater> updater_;
  command_dispatcher dispatcher_;
  command_bridge bridge_;
  std::unique_ptr<web_engine> engine_;
  std::unique_ptr<app_view> view_;
  std::unique_ptr<main_window> window_;
  std::unique_ptr<automation_host> automation_;
  std::string failure_;
};

}  // namespace tavelo::linux_shell
