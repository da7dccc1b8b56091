#pragma once
// A small card payment service on loopback for the tests: takes POST /charges and POST /refunds
// as a hosted service's REST API does, records what it was asked (path, Idempotency-Key,
// Authorization and body), and answers each path with a status the test chooses (202 for charges
// and 200 for refunds unless told otherwise). Captures are then reported by the test itself,
// through the server's payment webhook, as the service would.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavelo::testing {

struct payment_call {
  std::string path;
  std::string idempotency_key;
  std::string authorization;
  nlohmann::json body;
};

class fake_payment_service {
 public:
  fake_payment_service();
  ~fake_payment_service();
  fake_payment_service(const fake_payment_service&) = delete;
  fake_payment_service& operator=(const fake_payment_service&) = delete;

  // The base URL the server is given (--payment-provider-url).
  std::string url() const;
  // Answers every later request to `path` ("/charges", "/refunds") with `status`.
  void answer_with(const std::string& path, int status);
  std::vector<payment_call> calls() const;
  std::vector<payment_call> calls_to(const std::string& path) const;

 private:
  void serve();
  void handle(int fd);

  int listener_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, int> statuses_;
  std::vector<payment_call> calls_;
  std::thread acceptor_;
};

}  // namespace tavelo::testing
