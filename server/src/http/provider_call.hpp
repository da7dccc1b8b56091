#pragma once
// One JSON POST to a provider's REST API (the SMS gateway, the card payment service): the bearer
// credential, an idempotency key, time limits, no redirects, and only the start of the answer kept
// for the log. Runs on a worker thread and blocks it for at most the request's time limit.
#include <string>
#include <string_view>

namespace tavelo::http {

struct provider_call {
  std::string url;
  std::string body;                  // JSON
  std::string_view credential;       // sent as a bearer token when not empty
  std::string_view idempotency_key;  // sent when not empty
  long timeout_ms = 10'000;
  long connect_timeout_ms = 3'000;
};

struct provider_answer {
  long status = 0;      // 0 when no answer came
  std::string head;     // the start of the body, for the log
  std::string failure;  // why no answer came
};

// A credential must never cross the network in the clear: https, or plain http to this machine.
bool is_safe_provider_url(std::string_view url);

// Sets up the HTTP client library once per process; call before the first post.
void prepare_provider_calls();

provider_answer post_to_provider(const provider_call& call);

}  // namespace tavelo::http
