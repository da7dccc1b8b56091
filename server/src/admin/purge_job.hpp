#pragma once
// Removes for good the events and posts that were deleted from the console longer ago than the
// restore window, on a timer, in small batches. An event with orders is never removed: its orders
// are the money trail, so the event stays hidden instead. Every instance may run it: the deletes
// are idempotent.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::admin {

// One pass; answers how many rows went.
result<std::int64_t> purge_deleted(store::database& db, std::int64_t now_ms);

class purge_job {
 public:
  purge_job(store::database& db, const clock& time, std::chrono::seconds every);
  ~purge_job();
  purge_job(const purge_job&) = delete;
  purge_job& operator=(const purge_job&) = delete;

 private:
  void run(std::stop_token stop);

  store::database& db_;
  const clock& time_;
  std::chrono::seconds every_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace tavelo::admin
