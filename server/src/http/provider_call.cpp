/*
 * Makes one blocking JSON POST through libcurl. prepare_provider_calls must come first;
 * post_to_provider then builds the headers, sets the options and runs the transfer, while libcurl
 * hands the answer's body piece by piece to keep_answer. A non-empty failure means the transfer
 * broke, whereas an HTTP error status still counts as an answer.
 */
#include "http/provider_call.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace tavelo::http {
namespace {

// Only the status matters to callers; an error page is cut to this much for the log.
constexpr std::size_t max_logged_answer_bytes = 200;

std::size_t keep_answer(char* data, std::size_t size, std::size_t count, void* out) {
  auto& answer = *static_cast<std::string*>(out);
  const std::size_t bytes = size * count;
  // With 150 bytes held and 100 arriving, 50 are appended.
  if (answer.size() < max_logged_answer_bytes) {
    answer.append(data, std::min(bytes, max_logged_answer_bytes - answer.size()));
  }
  // Dropped bytes are counted too: libcurl takes a smaller number as a write error and ends the
  // transfer.
  return bytes;
}

struct curl_deleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct header_list_deleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool is_loopback_http(std::string_view url) {
  for (std::string_view prefix : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    if (url.starts_with(prefix)) {
      const auto rest = url.substr(prefix.size());
      if (rest.empty() || rest.front() == ':' || rest.front() == '/') return true;
    }
  }
  return false;
}

}  // namespace

bool is_safe_provider_url(std::string_view url) { return url.starts_with("https://") || is_loopback_http(url); }

void prepare_provider_calls() {
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

provider_answer post_to_provider(const provider_call& call) {
  provider_answer out;
  std::unique_ptr<CURL, curl_deleter> curl(curl_easy_init());
  if (!curl) {
    out.failure = "cannot start an HTTP request";
    return out;
  }
  curl_slist* raw = curl_slist_append(nullptr, "Content-Type: application/json");
  if (!call.idempotency_key.empty()) {
    raw = curl_slist_append(raw, fmt::format("Idempotency-Key: {}", call.idempotency_key).c_str());
  }
  if (!call.credential.empty()) {
    raw = curl_slist_append(raw, fmt::format("Authorization: Bearer {}", call.credential).c_str());
  }
  // libcurl keeps only the pointer to this list, so it must live until the transfer is over.
  std::unique_ptr<curl_slist, header_list_deleter> headers(raw);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, call.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // The body is not copied either; call.body must stay unchanged during the transfer.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, call.body.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(call.body.size()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, call.timeout_ms);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, call.connect_timeout_ms);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for name look-ups
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A 3xx answer is returned as the status.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep_answer);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &out.head);
  if (const CURLcode done = curl_easy_perform(c); done != CURLE_OK) {
    // status stays 0 here, but head may already hold text if the transfer broke partway through
    // the body.
    out.failure = curl_easy_strerror(done);
    return out;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
  return out;
}

}  // namespace tavelo::http
