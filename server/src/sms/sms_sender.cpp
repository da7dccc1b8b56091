/*
 * Makes one attempt without an idempotency key and turns transient and permanent failures alike
 * into bad_gateway.
 */
#include "sms/sms_sender.hpp"

namespace tavelo::sms {

result<void> sms_sender::send(std::string_view to, std::string_view text) {
  auto outcome = deliver({to, text, {}});
  if (outcome.kind == delivery::delivered) return {};
  return fail(status::bad_gateway, "SMS provider failed", outcome.detail);
}

}  // namespace tavelo::sms
