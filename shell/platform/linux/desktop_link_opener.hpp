#pragma once
// Opens addresses in the desktop's handler for their scheme (the default browser for http(s),
// the mail client for mailto:, ...), as the desktop's file manager would.

#include "link_commands.hpp"

namespace tavelo::linux_shell {

class desktop_link_opener final : public link_opener {
 public:
  void open(const std::string& url, done_reply done) override;
};

}  // namespace tavelo::linux_shell
