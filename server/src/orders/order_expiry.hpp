#pragma once
// The sweep of abandoned checkouts: pending orders whose time to pay ran out become 'expired' and
// give back their promo code uses (their seats were free from the moment their time ran out).
// Every server may run it on one database: on PostgreSQL each pass claims its orders with
// FOR UPDATE SKIP LOCKED, so servers never wait on each other or on a capture being confirmed.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::orders {

// One pass over every order due now; answers how many expired.
result<std::int64_t> run_expiry_step(store::database& db, bool skip_locked, std::int64_t now_ms);

class order_expiry_worker {
 public:
  order_expiry_worker(store::database& db, const clock& time, std::chrono::milliseconds every);
  ~order_expiry_worker();
  order_expiry_worker(const order_expiry_worker&) = delete;
  order_expiry_worker& operator=(const order_expiry_worker&) = delete;

 private:
  void run(std::stop_token stop);

  store::database& db_;
  const clock& time_;
  std::chrono::milliseconds every_;
  bool skip_locked_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace tavelo::orders
