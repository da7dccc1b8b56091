#include "shell_app.hpp"

#include <filesystem>

#include "app_menu.hpp"
#include "file_commands.hpp"
#include "link_commands.hpp"
#include "process_commands.hpp"
#include "startup_marks.hpp"
#include "store_commands.hpp"
#include "token_commands.hpp"
#include "window_commands.hpp"

namespace tavelo::linux_shell {
namespace {

// Where earlier versions kept the tokens in the clear: the platform's per-user data directory.
std::filesystem::path earlier_token_file(const std::string& identifier) {
  return std::filesystem::path(g_get_user_data_dir()) / identifier / "auth.json";
}

// The interface's key-value stores share the per-user data directory with that file.
std::filesystem::path store_folder(const std::string& identifier) {
  return std::filesystem::path(g_get_user_data_dir()) / identifier;
}

}  // namespace

shell_app::shell_app(const app_context& context, run_options options)
    : context_(context),
      options_(options),
      // No single-instance guard: each start is its own process with its own window.
      app_(gtk_application_new(context.config.identifier.c_str(), G_APPLICATION_NON_UNIQUE)),
      process_(app_.get()),
      credentials_(context.config.identifier),
      tokens_(credentials_, earlier_token_file(context.config.identifier)),
      stores_(store_folder(context.config.identifier)),
      updater_(make_updater(context.config)),
      dispatcher_(context.grants),
      bridge_(context.config, dispatcher_, new_frame_key()) {
  add_token_commands(dispatcher_, tokens_);
  add_store_commands(dispatcher_, stores_);
  add_link_commands(dispatcher_, links_);
  add_file_commands(dispatcher_, files_);
  add_process_commands(dispatcher_, process_);
  // Before anything else reads the install directory: an update cut short is finished or undone.
  updater_->recover();
  add_updater_commands(dispatcher_, updater_, update_tasks_, context.config.version);
  g_signal_connect(app_.get(), "activate", G_CALLBACK(on_activate), this);
  // The page starts loading now; the window is built around it once the application runs.
  engine_ = std::make_unique<web_engine>(context_.files, options_.automation);
  view_ = std::make_unique<app_view>(context.config, *engine_, bridge_, links_);
  startup_mark("view-loading");
}

shell_app::~shell_app() {
  // The window and the views go before the engine whose context they use; the driver's session
  // may end while they go, with nobody left to tell.
  automation_.reset();
  window_.reset();
  view_.reset();
  engine_.reset();
}

std::expected<int, std::string> shell_app::run() {
  // No argv: GApplication would otherwise turn arguments into behaviour (files to open, options).
  int status = g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
  if (!failure_.empty()) return std::unexpected(failure_);
  return status != 0 ? status : process_.status();
}

void shell_app::on_activate(GApplication*, gpointer data) {
  auto* self = static_cast<shell_app*>(data);
  if (self->window_) return;
  if (auto opened = self->open_main_window(); !opened) {
    self->failure_ = opened.error();
    g_application_quit(G_APPLICATION(self->app_.get()));
  }
}

// The run ends the moment the main window leaves the application (gtk_window_destroy, by any
// path), even if something else were holding the application: its hold count is all GApplication
// waits for. The window's "destroy" signal is no such moment, as it comes only when the last
// reference goes, after the run. Quitting also stops GApplication from turning the loop once more
// for whatever is pending, so nothing is answered from a page whose window is gone (a WebDriver
// client would find that page, try to close it again and fail with "no such window"). Keyring
// calls or a token move still under way are cancelled when the store goes, not waited for.
void shell_app::on_window_removed(GtkApplication*, GtkWindow* window, gpointer data) {
  auto* self = static_cast<shell_app*>(data);
  if (!self->window_ || window != self->window_->window()) return;
  g_application_quit(G_APPLICATION(self->app_.get()));
}

void shell_app::close_main_window() {
  if (window_) gtk_window_destroy(window_->window());
}

std::expected<void, std::string> shell_app::open_main_window() {
  startup_mark("activate");
  const auto& config = context_.config;
  g_set_application_name(config.product_name.c_str());
  gtk_window_set_default_icon_name(config.identifier.c_str());
  // The window buttons sit on the interface's dark surface.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  auto menu = install_app_menu(app_.get(), config);
  if (view_->get() == nullptr) return std::unexpected(std::string("the web view could not be created"));
  window_ = std::make_unique<main_window>(app_.get(), config, view_->get(), menu.get());
  startup_mark("window-built");
  g_signal_connect(app_.get(), "window-removed", G_CALLBACK(on_window_removed), this);
  files_.set_parent(window_->window());
  add_window_commands(dispatcher_, *window_);
  if (options_.automation) {
    // Started for a driver, the app ends with the driver's session, as a browser does. Otherwise a
    // session ended by the engine (its web or network process died) or by a driver that went away
    // would leave the window open with nobody to close it.
    automation_ =
        std::make_unique<automation_host>(engine_->context(), window_->view(), [this] { close_main_window(); });
  }
  window_->present();
  startup_mark("presented");
  return {};
}

}  // namespace tavelo::linux_shell
