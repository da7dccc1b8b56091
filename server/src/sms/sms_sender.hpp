#pragma once
// Where text messages go. Production gateways are further implementations of this interface.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tavelo::sms {

struct outgoing_message {
  std::string_view to;
  std::string_view text;
  // The same key for every attempt at one message, so that a provider which has already taken it
  // does not send it again; empty for messages that are never retried (sign-in codes).
  std::string_view idempotency_key;
};

// What became of one attempt. A transient failure may be tried again later; a permanent one never.
enum class delivery { delivered, transient_failure, permanent_failure };

struct delivery_outcome {
  delivery kind = delivery::delivered;
  std::string detail;  // for the log: never holds credentials
};

class sms_sender {
 public:
  virtual ~sms_sender() = default;
  virtual delivery_outcome deliver(const outgoing_message& message) = 0;

  // One attempt, any failure an error: for messages the caller does not retry itself.
  result<void> send(std::string_view to, std::string_view text);
};

// Prints each message on standard output: the local way to read sign-in codes.
std::unique_ptr<sms_sender> make_console_sender();

// Appends each message as one JSON line {"to": ..., "text": ...} to a file.
std::unique_ptr<sms_sender> make_outbox_sender(std::filesystem::path file);

// Posts each message to a provider's REST endpoint (see http_sender.cpp for the exchange).
// `credential` is sent as a bearer token and never written anywhere.
result<std::unique_ptr<sms_sender>> make_http_sender(std::string url, std::string credential);

}  // namespace tavelo::sms
