#pragma once
// open_url: the interface's way to open a web page, a new e-mail or a phone call in the system's
// handler for it (the browser, the mail client, ...), since the window itself shows only the app.

#include <expected>
#include <functional>
#include <string>

#include "command_dispatcher.hpp"

namespace tavelo {

class link_opener {
 public:
  using done_reply = std::function<void(std::expected<void, std::string>)>;

  virtual ~link_opener() = default;
  // Hands the address to the handler the desktop has for its scheme; `done` is called once.
  virtual void open(const std::string& url, done_reply done) = 0;
};

void add_link_commands(command_dispatcher& dispatcher, link_opener& opener);

}  // namespace tavelo
