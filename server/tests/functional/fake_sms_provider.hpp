#pragma once
// A small SMS provider on loopback for the tests: takes POST {"to","text"} with an Idempotency-Key
// as a real provider's REST API does, delivers each key once however often it is posted, and can
// be told to answer slowly or with failures. Delivered messages land in an inbox file as JSON lines
// {"to","text"}, the same form as the server's outbox, so sign-in codes read the same way.
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavelo::testing {

class fake_sms_provider {
 public:
  explicit fake_sms_provider(std::filesystem::path inbox);
  ~fake_sms_provider();
  fake_sms_provider(const fake_sms_provider&) = delete;
  fake_sms_provider& operator=(const fake_sms_provider&) = delete;

  std::string url() const;

  // The next answers to posts for `phone`, one status per post; 2xx delivers. Once used up,
  // posts are delivered.
  void answer_with(const std::string& phone, std::vector<int> statuses);
  // Every answer to `phone` (or to everybody, for an empty phone) waits this long after the
  // message is taken: a provider that accepted the message but is slow to say so.
  void delay_answers(const std::string& phone, std::chrono::milliseconds delay);

  std::size_t posts_to(const std::string& phone) const;
  std::size_t deliveries_to(const std::string& phone) const;
  std::size_t deliveries() const;
  std::size_t posts() const;
  std::string last_authorization() const;
  std::vector<std::string> keys_posted_to(const std::string& phone) const;

 private:
  void serve();
  void handle(int fd);

  std::filesystem::path inbox_;
  int listener_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<int>> scripted_;
  std::map<std::string, std::chrono::milliseconds> delays_;
  std::map<std::string, std::size_t> posts_;
  std::map<std::string, std::size_t> deliveries_;
  std::map<std::string, std::vector<std::string>> keys_;
  std::map<std::string, bool> delivered_keys_;
  std::size_t total_posts_ = 0;
  std::size_t total_deliveries_ = 0;
  std::string authorization_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace tavelo::testing
