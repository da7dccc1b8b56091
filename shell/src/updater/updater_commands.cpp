/*
 * Registers the updater's four commands with the dispatcher. Each handler passes the blocking work
 * and its reply to the task runner and returns. A failure travels back as the updater's error
 * text, and success is null except for a check that found an update, which answers with its
 * description.
 */
#include "updater/updater_commands.hpp"

namespace tavelo {

// `version` must stay the exact text of the update, as the download and install commands are
// matched against it. A missing date becomes null, while missing notes stay an empty string.
nlohmann::json update_handle(const updater::release_update& update, const std::string& current_version) {
  return {{"version", update.version.text},
          {"currentVersion", current_version},
          {"date", update.pub_date.empty() ? nlohmann::json(nullptr) : nlohmann::json(update.pub_date)},
          {"body", update.notes},
          {"rawJson", update.raw}};
}

// The runner is captured by reference and has to outlive the registered handlers.
void add_updater_commands(command_dispatcher& dispatcher, std::shared_ptr<updater::updater> work, task_runner& tasks,
                          std::string current_version) {
  // The work holds the updater by shared pointer: a run still under way when the window closes
  // finishes on its own thread without reaching into a destroyed shell.
  dispatcher.add({"updater_check",
                  {},
                  command_scope::granted,
                  [work, &tasks, current_version](const command_args&, command_reply reply) {
                    tasks.run(
                        [work, current_version]() -> command_result {
                          auto found = work->check();
                          if (!found) return std::unexpected(found.error());
                          // Becomes a JSON null, which tells "nothing newer" from an error.
                          if (!*found) return nullptr;
                          return update_handle(**found, current_version);
                        },
                        std::move(reply));
                  }});
  const std::vector<arg_spec> version_arg = {{.name = "version", .kind = arg_kind::text}};
  using step = std::expected<void, std::string> (updater::updater::*)(const std::string&);
  // The handlers outlive this function, so they copy the steps; the dispatcher reference is used
  // only while registering.
  auto versioned = [&dispatcher, &tasks, work, version_arg](std::string name, std::vector<step> steps) {
    dispatcher.add({std::move(name), version_arg, command_scope::granted,
                    [work, &tasks, steps](const command_args& args, command_reply reply) {
                      tasks.run(
                          [work, steps, version = args.text("version")]() -> command_result {
                            // Steps run in order within one task and the first failure ends it, so
                            // a failed download is never followed by an install.
                            for (auto step : steps) {
                              if (auto done = ((*work).*step)(version); !done) return std::unexpected(done.error());
                            }
                            return nullptr;
                          },
                          std::move(reply));
                    }});
  };
  versioned("updater_download", {&updater::updater::download});
  versioned("updater_install", {&updater::updater::install});
  versioned("updater_download_and_install", {&updater::updater::download, &updater::updater::install});
}

}  // namespace tavelo
