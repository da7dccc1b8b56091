// The provider exchange: POST {url} with the JSON body {"to": ..., "text": ...}, the header
// "Idempotency-Key" when the message has one, and "Authorization: Bearer <credential>". A 2xx
// answer means the provider took the message; 408, 429 and 5xx answers, time-outs and network
// failures may pass, so they are tried again later; any other answer will not change on a retry.
#include <curl/curl.h>

#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "sms/sms_sender.hpp"

namespace tavelo::sms {
namespace {

// A provider slower than this is treated as down; the message is tried again later with the same
// key, so a slow success is not sent twice.
constexpr long request_timeout_ms = 10'000;
constexpr long connect_timeout_ms = 3'000;
// Only the status matters; a provider's error page is cut to this much for the log.
constexpr std::size_t max_logged_answer_bytes = 200;

bool is_loopback_http(std::string_view url) {
  for (std::string_view prefix : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    if (url.starts_with(prefix)) {
      const auto rest = url.substr(prefix.size());
      if (rest.empty() || rest.front() == ':' || rest.front() == '/') return true;
    }
  }
  return false;
}

std::size_t keep_answer(char* data, std::size_t size, std::size_t count, void* out) {
  auto& answer = *static_cast<std::string*>(out);
  const std::size_t bytes = size * count;
  if (answer.size() < max_logged_answer_bytes) {
    answer.append(data, std::min(bytes, max_logged_answer_bytes - answer.size()));
  }
  return bytes;
}

struct curl_deleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct header_list_deleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

delivery classify(long http_status) {
  if (http_status >= 200 && http_status < 300) return delivery::delivered;
  if (http_status == 408 || http_status == 429 || http_status >= 500) return delivery::transient_failure;
  return delivery::permanent_failure;
}

class http_sender final : public sms_sender {
 public:
  http_sender(std::string url, std::string credential) : url_(std::move(url)), credential_(std::move(credential)) {}

  delivery_outcome deliver(const outgoing_message& message) override {
    std::unique_ptr<CURL, curl_deleter> curl(curl_easy_init());
    if (!curl) return {delivery::transient_failure, "cannot start an HTTP request"};
    const std::string body = nlohmann::json{{"to", message.to}, {"text", message.text}}.dump();
    curl_slist* raw = curl_slist_append(nullptr, "Content-Type: application/json");
    if (!message.idempotency_key.empty()) {
      raw = curl_slist_append(raw, fmt::format("Idempotency-Key: {}", message.idempotency_key).c_str());
    }
    if (!credential_.empty())
      raw = curl_slist_append(raw, fmt::format("Authorization: Bearer {}", credential_).c_str());
    std::unique_ptr<curl_slist, header_list_deleter> headers(raw);
    std::string answer;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request_timeout_ms);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for name look-ups
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep_answer);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    const CURLcode done = curl_easy_perform(c);
    if (done != CURLE_OK) {
      return {delivery::transient_failure, fmt::format("SMS provider unreachable: {}", curl_easy_strerror(done))};
    }
    long http_status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &http_status);
    const delivery kind = classify(http_status);
    if (kind == delivery::delivered) return {};
    return {kind, fmt::format("SMS provider answered {}: {}", http_status, answer)};
  }

 private:
  std::string url_;
  std::string credential_;
};

}  // namespace

result<std::unique_ptr<sms_sender>> make_http_sender(std::string url, std::string credential) {
  // A credential must never cross the network in the clear; plain HTTP stays on this machine.
  if (!url.starts_with("https://") && !is_loopback_http(url)) {
    return fail(status::bad_request, "the SMS provider URL must be https:// (plain http only on loopback)");
  }
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return std::make_unique<http_sender>(std::move(url), std::move(credential));
}

}  // namespace tavelo::sms
