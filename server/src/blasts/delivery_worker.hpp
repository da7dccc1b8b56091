#pragma once
// The background senders of blast messages: a few threads in the server process that claim due
// recipient rows from the database and deliver them. Any number of servers may run them on one
// database; stopping (or killing) one loses nothing, as unfinished rows return after their lease.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "blasts/delivery.hpp"
#include "blasts/rate_gate.hpp"
#include "core/clock.hpp"
#include "sms/sms_sender.hpp"
#include "store/database.hpp"

namespace tavelo::blasts {

struct worker_settings {
  unsigned threads = 4;
  double global_per_second = 100;
  double per_owner_per_second = 20;
  // How often an idle worker looks for rows that other servers queued or that became due again.
  std::chrono::milliseconds idle_poll{1000};
};

class delivery_worker {
 public:
  delivery_worker(store::database& db, claim_style style, const clock& time, sms::sms_sender& sender,
                  worker_settings settings);
  ~delivery_worker();  // stops the threads after their current message
  delivery_worker(const delivery_worker&) = delete;
  delivery_worker& operator=(const delivery_worker&) = delete;

  // A blast was just recorded: idle threads look now instead of at their next poll.
  void wake();

 private:
  void run(std::stop_token stop);
  // One claim and its sends; answers how many rows it claimed.
  result<std::size_t> work_once(const std::stop_token& stop);
  void idle(const std::stop_token& stop, std::chrono::milliseconds pause);

  store::database& db_;
  claim_style style_;
  const clock& time_;
  sms::sms_sender& sender_;
  worker_settings settings_;
  rate_gate gate_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::uint64_t wakes_ = 0;
  std::vector<std::jthread> threads_;
};

}  // namespace tavelo::blasts
