// A hosted card payment service over its REST API. The exchange:
//   POST {url}/charges  {"reference", "amountCents", "currency", "paymentToken"}
//   POST {url}/refunds  {"reference", "amountCents"}
// each with "Authorization: Bearer <credential>" and an "Idempotency-Key" derived from the
// reference, so a retried request is one payment or one refund at the service. A 2xx answer to a
// charge means the service took the payment for processing; it reports the capture (or the
// failure) later through the payment webhook. A 402 answer is a declined card. Other 4xx answers
// will not change on a retry; 408, 429, 5xx, time-outs and network failures may, so the buyer or
// owner is asked to try again.
#include <curl/curl.h>

#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "orders/payment_gateway.hpp"

namespace tavelo::orders {
namespace {

// A charge waits on the buyer's bank; past this the buyer is told to try again (the same
// reference then finds the same payment).
constexpr long request_timeout_ms = 15'000;
constexpr long connect_timeout_ms = 3'000;
// Only the status matters; an error page is cut to this much for the log.
constexpr std::size_t max_logged_answer_bytes = 200;
constexpr long payment_required = 402;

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

struct exchange {
  long status = 0;      // 0 when no answer came
  std::string answer;   // the start of the body, for the log
  std::string failure;  // why no answer came
};

class http_gateway final : public payment_gateway {
 public:
  http_gateway(std::string url, std::string credential) : url_(std::move(url)), credential_(std::move(credential)) {}

  result<charge_outcome> charge(store::connection&, const charge_request& request, std::int64_t) override {
    const nlohmann::json body = {{"reference", request.reference},
                                 {"amountCents", request.amount_cents},
                                 {"currency", request.currency},
                                 {"paymentToken", request.payment_token}};
    const exchange done = post("/charges", std::string(request.reference), body.dump());
    if (done.status >= 200 && done.status < 300) return charge_outcome{charge_state::processing, {}};
    if (done.status == payment_required) return charge_outcome{charge_state::declined, "The card was declined"};
    if (is_final_refusal(done.status)) {
      return charge_outcome{charge_state::declined, "The payment service refused this payment"};
    }
    return std::unexpected(error{status::bad_gateway, "The payment service did not answer; try again in a moment",
                                 describe_failure(done)});
  }

  result<void> refund(store::connection&, std::string_view reference, std::int64_t amount_cents,
                      std::int64_t) override {
    const nlohmann::json body = {{"reference", reference}, {"amountCents", amount_cents}};
    const exchange done = post("/refunds", fmt::format("{}:refund", reference), body.dump());
    if (done.status >= 200 && done.status < 300) return {};
    return std::unexpected(error{status::bad_gateway, "The payment service did not take the refund; try again later",
                                 describe_failure(done)});
  }

 private:
  static bool is_final_refusal(long status) { return status >= 400 && status < 500 && status != 408 && status != 429; }

  static std::string describe_failure(const exchange& done) {
    if (done.status == 0) return fmt::format("payment service unreachable: {}", done.failure);
    return fmt::format("payment service answered {}: {}", done.status, done.answer);
  }

  exchange post(std::string_view path, const std::string& idempotency_key, const std::string& body) const {
    exchange out;
    std::unique_ptr<CURL, curl_deleter> curl(curl_easy_init());
    if (!curl) {
      out.failure = "cannot start an HTTP request";
      return out;
    }
    const std::string url = url_ + std::string(path);
    curl_slist* raw = curl_slist_append(nullptr, "Content-Type: application/json");
    raw = curl_slist_append(raw, fmt::format("Idempotency-Key: {}", idempotency_key).c_str());
    if (!credential_.empty()) {
      raw = curl_slist_append(raw, fmt::format("Authorization: Bearer {}", credential_).c_str());
    }
    std::unique_ptr<curl_slist, header_list_deleter> headers(raw);
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request_timeout_ms);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for name look-ups
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep_answer);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &out.answer);
    if (const CURLcode done = curl_easy_perform(c); done != CURLE_OK) {
      out.failure = curl_easy_strerror(done);
      return out;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
    return out;
  }

  std::string url_;
  std::string credential_;
};

}  // namespace

result<std::unique_ptr<payment_gateway>> make_http_gateway(std::string url, std::string credential) {
  // The credential and the buyers' card tokens must never cross the network in the clear; plain
  // HTTP stays on this machine.
  if (!url.starts_with("https://") && !is_loopback_http(url)) {
    return fail(status::bad_request, "the payment provider URL must be https:// (plain http only on loopback)");
  }
  while (url.ends_with('/')) url.pop_back();
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return std::make_unique<http_gateway>(std::move(url), std::move(credential));
}

}  // namespace tavelo::orders
