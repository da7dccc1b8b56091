/*
 * Registers two synchronous commands that end or restart the process through a controller held by
 * reference, which must outlive them.
 */
#include "process_commands.hpp"

#include <fmt/core.h>

namespace tavelo {
namespace {

// What a parent process can see of an exit status.
constexpr std::int64_t max_exit_status = 255;

}  // namespace

void add_process_commands(command_dispatcher& dispatcher, process_control& control) {
  dispatcher.add_sync(
      "process_exit", {{.name = "code", .kind = arg_kind::integer}}, command_scope::granted,
      [&control](const command_args& args) -> command_result {
        auto code = args.integer("code");
        // The range is checked before the cast to int, so a large value is refused rather than
        // narrowed. 255 passes; -1 and 256 are errors, and a POSIX parent would see 256 as 0.
        if (code < 0 || code > max_exit_status) {
          return std::unexpected(fmt::format(
              "invalid arguments for command `process_exit`: argument `code` must be 0 to {}", max_exit_status));
        }
        control.exit(static_cast<int>(code));
        return nullptr;
      });
  dispatcher.add_sync("process_restart", {}, command_scope::granted, [&control](const command_args&) -> command_result {
    if (auto restarted = control.restart(); !restarted) return std::unexpected(restarted.error());
    return nullptr;
  });
}

}  // namespace tavelo
