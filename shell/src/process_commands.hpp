#pragma once
// process_exit and process_restart over the platform's process controller.

#include <expected>
#include <string>

#include "command_dispatcher.hpp"

namespace tavelo {

class process_control {
 public:
  virtual ~process_control() = default;
  // Both end the event loop; the process ends after the application has shut down cleanly.
  virtual void exit(int status) = 0;
  virtual std::expected<void, std::string> restart() = 0;
};

void add_process_commands(command_dispatcher& dispatcher, process_control& control);

}  // namespace tavelo
