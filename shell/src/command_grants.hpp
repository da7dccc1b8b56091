#pragma once
// Which commands each window's content may call. The platform asks before any handler runs.

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace tavelo {

class command_grants {
 public:
  void allow(std::string_view window, std::string_view command);
  bool allows(std::string_view window, std::string_view command) const;

 private:
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> by_window_;
};

// The shipped grant table: window "main" may use the process, window and updater families.
command_grants default_grants();

}  // namespace tavelo
