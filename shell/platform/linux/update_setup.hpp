#pragma once
// The updater as this platform runs it: work on its own threads with results handed back to the
// GTK main loop, the install directory as the folder of the running executable, and downloads
// kept in the per-user cache.
#include <memory>

#include "app_config.hpp"
#include "updater/updater.hpp"
#include "updater/updater_commands.hpp"

namespace tavelo::linux_shell {

class thread_task_runner : public task_runner {
 public:
  void run(std::function<command_result()> work, command_reply done) override;
};

std::shared_ptr<updater::updater> make_updater(const app_config& config);

}  // namespace tavelo::linux_shell
