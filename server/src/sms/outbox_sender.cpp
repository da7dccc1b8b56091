/*
 * Appends each message to a file as one JSON line, with an open, a write and a close per message.
 * A failed open or an incomplete write is reported as transient, so the caller may try again.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "sms/sms_sender.hpp"

namespace tavelo::sms {
namespace {

class outbox_sender final : public sms_sender {
 public:
  explicit outbox_sender(std::filesystem::path file) : file_(std::move(file)) {}

  delivery_outcome deliver(const outgoing_message& message) override {
    nlohmann::json record = {{"to", message.to}, {"text", message.text}};
    // The key is left out when empty; when present, a reader can use it to recognise repeated
    // attempts.
    if (!message.idempotency_key.empty()) record["key"] = message.idempotency_key;
    // dump() escapes line breaks inside the text, so the only newline is the one ending the
    // record.
    std::string line = record.dump() + "\n";
    std::lock_guard lock(mutex_);
    // Opened per message with O_APPEND so readers may rotate or truncate the file at any time.
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
      return {delivery::transient_failure, fmt::format("cannot open SMS outbox: {}", std::strerror(errno))};
    }
    // The whole record goes out in one call, under the lock, so threads sharing this sender do not
    // mix their lines.
    ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
    if (written != static_cast<ssize_t>(line.size())) return {delivery::transient_failure, "cannot write SMS outbox"};
    return {};
  }

 private:
  std::filesystem::path file_;
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<sms_sender> make_outbox_sender(std::filesystem::path file) {
  return std::make_unique<outbox_sender>(std::move(file));
}

}  // namespace tavelo::sms
