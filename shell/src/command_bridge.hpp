#pragma once
// The page side of the command channel: the script injected before any page script runs, and the
// decoding of its messages into dispatcher calls. Messages and replies are JSON text, so the
// platform only moves strings.

#include <functional>
#include <string>
#include <string_view>

#include "app_config.hpp"
#include "command_dispatcher.hpp"

namespace tavelo {

// Defines window.__TAVELO__.invoke(command, args) over the platform's message handler.
std::string_view bridge_script();
inline constexpr std::string_view bridge_handler_name = "tavelo";

class command_bridge {
 public:
  command_bridge(const app_config& config, const command_dispatcher& dispatcher)
      : config_(config), dispatcher_(dispatcher) {}

  // Sends the reply envelope ({"ok":true,"value":...} or {"ok":false,"error":"..."}) exactly once.
  // Pages that are not the application's own content are refused before the dispatcher sees them.
  void receive(std::string_view window, std::string_view page_url, std::string_view message,
               std::function<void(std::string)> send) const;

 private:
  const app_config& config_;
  const command_dispatcher& dispatcher_;
};

}  // namespace tavelo
