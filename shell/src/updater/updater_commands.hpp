#pragma once
// updater_check, updater_download, updater_install and updater_download_and_install: each runs its
// network, signature and file work through the task runner, off the main thread, and answers when
// it is done. The handle the page gets from a check is its version; the other three name it.
#include <functional>
#include <memory>

#include "command_dispatcher.hpp"
#include "updater/updater.hpp"

namespace tavelo {

class task_runner {
 public:
  virtual ~task_runner() = default;
  // Runs `work` on another thread and hands its result to `done` on the main thread.
  virtual void run(std::function<command_result()> work, command_reply done) = 0;
};

// The check's answer for the page: null, or the update (version, current version, date, notes
// and the manifest as received).
nlohmann::json update_handle(const updater::release_update& update, const std::string& current_version);

void add_updater_commands(command_dispatcher& dispatcher, std::shared_ptr<updater::updater> work, task_runner& tasks,
                          std::string current_version);

}  // namespace tavelo
