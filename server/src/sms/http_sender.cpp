// The provider exchange: POST {url} with the JSON body {"to": ..., "text": ...}, the header
// "Idempotency-Key" when the message has one, and "Authorization: Bearer <credential>". A 2xx
// answer means the provider took the message; 408, 429 and 5xx answers, time-outs and network
// failures may pass, so they are tried again later; any other answer will not change on a retry.
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "http/provider_call.hpp"
#include "sms/sms_sender.hpp"

namespace tavelo::sms {
namespace {

// A provider slower than this is treated as down; the message is tried again later with the same
// key, so a slow success is not sent twice.
constexpr long request_timeout_ms = 10'000;
constexpr long connect_timeout_ms = 3'000;

delivery classify(long http_status) {
  if (http_status >= 200 && http_status < 300) return delivery::delivered;
  if (http_status == 408 || http_status == 429 || http_status >= 500) return delivery::transient_failure;
  return delivery::permanent_failure;
}

class http_sender final : public sms_sender {
 public:
  http_sender(std::string url, std::string credential) : url_(std::move(url)), credential_(std::move(credential)) {}

  delivery_outcome deliver(const outgoing_message& message) override {
    const auto done = http::post_to_provider({.url = url_,
                                              .body = nlohmann::json{{"to", message.to}, {"text", message.text}}.dump(),
                                              .credential = credential_,
                                              .idempotency_key = message.idempotency_key,
                                              .timeout_ms = request_timeout_ms,
                                              .connect_timeout_ms = connect_timeout_ms});
    if (done.status == 0) {
      return {delivery::transient_failure, fmt::format("SMS provider unreachable: {}", done.failure)};
    }
    const delivery kind = classify(done.status);
    if (kind == delivery::delivered) return {};
    return {kind, fmt::format("SMS provider answered {}: {}", done.status, done.head)};
  }

 private:
  std::string url_;
  std::string credential_;
};

}  // namespace

result<std::unique_ptr<sms_sender>> make_http_sender(std::string url, std::string credential) {
  // A credential must never cross the network in the clear; plain HTTP stays on this machine.
  if (!http::is_safe_provider_url(url)) {
    return fail(status::bad_request, "the SMS provider URL must be https:// (plain http only on loopback)");
  }
  http::prepare_provider_calls();
  return std::make_unique<http_sender>(std::move(url), std::move(credential));
}

}  // namespace tavelo::sms
