#pragma once
// The card payment service as orders see it: it captures a buyer's payment for an order and gives
// it back on a refund. The server decides every amount; the service only reports what happened to
// the money. A payment is known at the service by the order's payment reference, so asking twice
// about one reference is one payment (and one refund), whatever retries or races happen here.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::orders {

struct charge_request {
  std::string_view reference;
  std::int64_t amount_cents = 0;
  std::string_view currency;
  // The buyer's card as the service's own form handed it over; passed on, never stored or logged.
  std::string_view payment_token;
};

enum class charge_state {
  captured,    // the money is taken
  declined,    // it never will be for this payment
  processing,  // the service confirms the capture (or the failure) later, through its webhook
};

struct charge_outcome {
  charge_state state = charge_state::declined;
  std::string reason;  // why it was declined, fit to show the buyer
};

class payment_gateway {
 public:
  virtual ~payment_gateway() = default;
  // Outside any transaction of the caller, since a service may take seconds to answer; the gateway
  // keeps its own records in transactions of its own.
  virtual result<charge_outcome> charge(store::connection& conn, const charge_request& request,
                                        std::int64_t now_ms) = 0;
  // Inside the caller's write transaction, which rolls back when the service does not take the
  // refund; a retry then asks again under the same reference.
  virtual result<void> refund(store::connection& conn, std::string_view reference, std::int64_t amount_cents,
                              std::int64_t now_ms) = 0;
};

// The built-in service: runs on this machine on its own table. It captures payments made with
// local_test_card_token and declines every other token. It moves no real money: for a developer's
// machine, the demo and the tests only.
inline constexpr std::string_view local_test_card_token = "tok_local_test_card";
std::unique_ptr<payment_gateway> make_local_gateway();

// A hosted service's REST API (see http_gateway.cpp for the exchange). `credential` is sent as a
// bearer token and never written anywhere. Captures arrive through the payment webhook.
result<std::unique_ptr<payment_gateway>> make_http_gateway(std::string url, std::string credential);

}  // namespace tavelo::orders
