#pragma once
// Removes what has expired (sign-in codes, throttle windows, tokens, sessions unused for their whole
// lifetime) on a timer, in small batches so that no statement holds locks for long. Every instance
// may run it: the deletes are idempotent.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "store/database.hpp"
#include "uploads/object_storage.hpp"

namespace tavelo::maintenance {

// One pass; answers how many rows went.
result<std::int64_t> prune_expired(store::database& db, std::int64_t now_ms);

class pruner {
 public:
  // Abandoned uploads go too, with their files in `storage`.
  pruner(store::database& db, const clock& time, std::chrono::seconds every, uploads::object_storage& storage);
  ~pruner();
  pruner(const pruner&) = delete;
  pruner& operator=(const pruner&) = delete;

 private:
  void run(std::stop_token stop);

  store::database& db_;
  const clock& time_;
  std::chrono::seconds every_;
  uploads::object_storage& storage_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace tavelo::maintenance
