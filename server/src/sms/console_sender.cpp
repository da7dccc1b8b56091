/*
 * Writes each message as one line to standard output and flushes it at once, so it shows up even
 * when the output is a buffered pipe.
 */
#include <cstdio>
#include <mutex>

#include <fmt/format.h>

#include "sms/sms_sender.hpp"

namespace tavelo::sms {
namespace {

class console_sender final : public sms_sender {
 public:
  delivery_outcome deliver(const outgoing_message& message) override {
    auto line = fmt::format("SMS to {}: {}\n", message.to, message.text);
    // Keeps each line and its flush together when several threads send.
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return {};
  }

 private:
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<sms_sender> make_console_sender() { return std::make_unique<console_sender>(); }

}  // namespace tavelo::sms
