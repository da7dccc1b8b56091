#pragma once
// save_file: the interface's way to keep a file it made (an exported guest list) where the user
// chooses, through the desktop's own save dialog: the page never names a path itself.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "command_dispatcher.hpp"

namespace tavelo {

class file_saver {
 public:
  // The name the file was saved under, nothing when the user closed the dialog, or why it failed.
  using done_reply = std::function<void(std::expected<std::optional<std::string>, std::string>)>;

  virtual ~file_saver() = default;
  // Asks where to save (starting from `suggested_name`), then writes `contents` there whole.
  virtual void save(const std::string& suggested_name, std::string contents, done_reply done) = 0;
};

// The suggested name as a plain file name: no folders, no leading dots, nothing unprintable.
// Empty when nothing usable is left.
std::string plain_file_name(std::string_view suggested);

void add_file_commands(command_dispatcher& dispatcher, file_saver& saver);

}  // namespace tavelo
