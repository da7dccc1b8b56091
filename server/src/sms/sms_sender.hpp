#pragma once
// Where text messages go. Production gateways are further implementations of this interface.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tavelo::sms {

class sms_sender {
 public:
  virtual ~sms_sender() = default;
  virtual result<void> send(std::string_view to, std::string_view text) = 0;
};

// Prints each message on standard output: the local way to read sign-in codes.
std::unique_ptr<sms_sender> make_console_sender();

// Appends each message as one JSON line {"to": ..., "text": ...} to a file.
std::unique_ptr<sms_sender> make_outbox_sender(std::filesystem::path file);

}  // namespace tavelo::sms
