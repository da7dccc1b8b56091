/*
 * Builds the updater's settings for this platform and runs its slow work away from the GTK main
 * loop. Each task gets a detached thread, and its result travels back through an idle callback, so
 * the reply runs on the main loop.
 */
#include "update_setup.hpp"

#include <glib.h>

#include <filesystem>
#include <thread>

namespace tavelo::linux_shell {
namespace {

namespace fs = std::filesystem;

constexpr const char* self_executable = "/proc/self/exe";
constexpr std::string_view update_target = "linux";
#if defined(__x86_64__)
constexpr std::string_view update_arch = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view update_arch = "aarch64";
#else
#error "no update arch is known for this processor"
#endif
// How release archives of this build are made: the install directory packed as a tar archive.
constexpr std::string_view bundle_kind = "tar";
// Beside the interface's stores; the leading dot keeps it out of the names a page may open.
constexpr const char* installation_file_name = ".updater.json";

struct finished_task {
  command_result result;
  command_reply done;
};

// Takes back the ownership that run released into the idle source, and removes that source so the
// reply runs once.
gboolean deliver(gpointer data) {
  std::unique_ptr<finished_task> task(static_cast<finished_task*>(data));
  task->done(std::move(task->result));
  return G_SOURCE_REMOVE;
}

}  // namespace

void thread_task_runner::run(std::function<command_result()> work, command_reply done) {
  std::thread([work = std::move(work), done = std::move(done)]() mutable {
    // The work finishes on this thread before anything is queued; g_idle_add may be called from
    // any thread.
    auto task = std::make_unique<finished_task>(finished_task{work(), std::move(done)});
    g_idle_add(deliver, task.release());
  }).detach();
}

std::shared_ptr<updater::updater> make_updater(const app_config& config) {
  updater::updater_settings settings;
  settings.endpoints = config.updater.endpoints;
  settings.pubkey = config.updater.pubkey;
  settings.build = {std::string(update_target), std::string(update_arch), config.version, std::string(bundle_kind)};
  std::error_code ec;
  auto executable = fs::read_symlink(self_executable, ec);
  // For an executable at /opt/tavelo/tavelo this gives /opt/tavelo. If the link cannot be read,
  // the setting keeps its default.
  if (!ec) settings.install_dir = executable.parent_path();
  settings.download_dir = fs::path(g_get_user_cache_dir()) / config.identifier / "updates";
  settings.installation_file = fs::path(g_get_user_data_dir()) / config.identifier / installation_file_name;
  settings.user_agent = "tavelo-updater/" + config.version;
  return std::make_shared<updater::updater>(std::move(settings));
}

}  // namespace tavelo::linux_shell
