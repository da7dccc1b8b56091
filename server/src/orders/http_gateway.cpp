// A hosted card payment service over its REST API. The exchange:
//   POST {url}/charges  {"reference", "amountCents", "currency", "paymentToken"}
//   POST {url}/refunds  {"reference", "amountCents"}
// each with "Authorization: Bearer <credential>" and an "Idempotency-Key" derived from the
// reference, so a retried request is one payment or one refund at the service. A 2xx answer to a
// charge means the service took the payment for processing; it reports the capture (or the
// failure) later through the payment webhook. A 402 answer is a declined card. Other 4xx answers
// will not change on a retry; 408, 429, 5xx, time-outs and network failures may, so the buyer or
// owner is asked to try again.
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "http/provider_call.hpp"
#include "orders/payment_gateway.hpp"

namespace tavelo::orders {
namespace {

// A charge waits on the buyer's bank; past this the buyer is told to try again (the same
// reference then finds the same payment).
constexpr long request_timeout_ms = 15'000;
constexpr long connect_timeout_ms = 3'000;
constexpr long payment_required = 402;

class http_gateway final : public payment_gateway {
 public:
  http_gateway(std::string url, std::string credential) : url_(std::move(url)), credential_(std::move(credential)) {}

  result<charge_outcome> charge(store::connection&, const charge_request& request, std::int64_t) override {
    const nlohmann::json body = {{"reference", request.reference},
                                 {"amountCents", request.amount_cents},
                                 {"currency", request.currency},
                                 {"paymentToken", request.payment_token}};
    const http::provider_answer done = post("/charges", std::string(request.reference), body.dump());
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
    const http::provider_answer done = post("/refunds", fmt::format("{}:refund", reference), body.dump());
    if (done.status >= 200 && done.status < 300) return {};
    return std::unexpected(error{status::bad_gateway, "The payment service did not take the refund; try again later",
                                 describe_failure(done)});
  }

 private:
  static bool is_final_refusal(long status) { return status >= 400 && status < 500 && status != 408 && status != 429; }

  static std::string describe_failure(const http::provider_answer& done) {
    if (done.status == 0) return fmt::format("payment service unreachable: {}", done.failure);
    return fmt::format("payment service answered {}: {}", done.status, done.head);
  }

  http::provider_answer post(std::string_view path, const std::string& idempotency_key, std::string body) const {
    return http::post_to_provider({.url = url_ + std::string(path),
                                   .body = std::move(body),
                                   .credential = credential_,
                                   .idempotency_key = idempotency_key,
                                   .timeout_ms = request_timeout_ms,
                                   .connect_timeout_ms = connect_timeout_ms});
  }

  std::string url_;
  std::string credential_;
};

}  // namespace

result<std::unique_ptr<payment_gateway>> make_http_gateway(std::string url, std::string credential) {
  // The credential and the buyers' card tokens must never cross the network in the clear; plain
  // HTTP stays on this machine.
  if (!http::is_safe_provider_url(url)) {
    return fail(status::bad_request, "the payment provider URL must be https:// (plain http only on loopback)");
  }
  while (url.ends_with('/')) url.pop_back();
  http::prepare_provider_calls();
  return std::make_unique<http_gateway>(std::move(url), std::move(credential));
}

}  // namespace tavelo::orders
