#pragma once
// The page side of the command channel: the script injected before any page script runs, and the
// decoding of its messages into dispatcher calls. Messages and replies are JSON text, so the
// platform only moves strings.
//
// Every frame of a page can post to the platform's message channel, and the platform does not
// say which frame a message came from. The script, injected into the top frame of the app's own
// pages only, signs each message with a key that lives in its closure: a frame from another
// origin cannot read it, so a message without the key did not come through window.__TAVELO__.

#include <functional>
#include <string>
#include <string_view>

#include "app_config.hpp"
#include "command_dispatcher.hpp"
#include "page_state.hpp"

namespace tavelo {

inline constexpr std::string_view bridge_handler_name = "tavelo";

// A fresh random key for one run of the process.
std::string new_frame_key();

class command_bridge {
 public:
  command_bridge(const app_config& config, const command_dispatcher& dispatcher, std::string frame_key)
      : config_(config), dispatcher_(dispatcher), frame_key_(std::move(frame_key)) {}

  // Defines window.__TAVELO__.invoke(command, args) over the platform's message handler.
  std::string page_script() const;

  // Sends the reply envelope ({"ok":true,"value":...} or {"ok":false,"error":"..."}) exactly once.
  // Refused before the dispatcher sees them: messages while the view is loading another page,
  // from a page that is not the application's own content, and messages without the key.
  void receive(std::string_view window, const page_state& page, std::string_view message,
               std::function<void(std::string)> send) const;

 private:
  const app_config& config_;
  const command_dispatcher& dispatcher_;
  std::string frame_key_;
};

}  // namespace tavelo
