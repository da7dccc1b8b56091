/*
 * Registers the window commands as thin calls to a window_control; both need a grant. The handlers
 * keep a reference to the window, so it must live as long as the dispatcher can run them.
 */
#include "window_commands.hpp"

namespace tavelo {

void add_window_commands(command_dispatcher& dispatcher, window_control& window) {
  dispatcher.add_sync("window_start_dragging", {}, command_scope::granted,
                      [&window](const command_args&) -> command_result {
                        if (auto started = window.start_dragging(); !started) return std::unexpected(started.error());
                        return nullptr;
                      });
  dispatcher.add_sync("window_toggle_maximize", {}, command_scope::granted,
                      [&window](const command_args&) -> command_result {
                        window.toggle_maximize();
                        return nullptr;
                      });
}

}  // namespace tavelo
