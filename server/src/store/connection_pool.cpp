#include "store/connection_pool.hpp"

#include <chrono>

namespace tavelo::store {
namespace {

// A request holds a connection for at most a few round trips; waiting longer than this means the
// pool is wedged, and the client is better served by a 503 than by a hang.
constexpr auto acquire_timeout = std::chrono::seconds(10);

}  // namespace

void pooled_database::add(std::unique_ptr<connection> conn) {
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(conn));
}

result<lease> pooled_database::acquire() {
  std::unique_lock lock(mutex_);
  if (!available_.wait_for(lock, acquire_timeout, [&] { return !idle_.empty(); })) {
    return fail(status::unavailable, "no database connection available");
  }
  auto conn = std::move(idle_.back());
  idle_.pop_back();
  return lease(this, std::move(conn));
}

void pooled_database::release(std::unique_ptr<connection> conn) {
  conn->rollback();
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(conn));
  }
  available_.notify_one();
}

}  // namespace tavelo::store
