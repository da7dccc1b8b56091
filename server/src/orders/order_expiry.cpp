/*
 * Expires overdue orders in batches and returns the promo code uses they held, either as one
 * direct pass or again and again from a background thread. Each batch has its own transaction,
 * which covers both the status change and the returned uses. The worker sleeps on a condition
 * variable between passes, so its destructor can end the wait early.
 */
#include "orders/order_expiry.hpp"

#include <fmt/format.h>

#include "orders/order_payments.hpp"
#include "orders/order_store.hpp"
#include "store/migrations.hpp"

namespace tavelo::orders {
namespace {

// Orders expired per transaction: short transactions keep the promo code rows free for the sales
// that redeem them.
constexpr std::int64_t expiry_batch = 200;

}  // namespace

result<std::int64_t> run_expiry_step(store::database& db, bool skip_locked, std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  std::int64_t total = 0;
  // A full batch means more may be due, so the loop goes on: 450 due orders go as 200, 200 and 50,
  // and the short batch ends it.
  for (;;) {
    auto tx = store::transaction::begin(**conn);
    if (!tx) return std::unexpected(tx.error());
    auto expired = expire_overdue(**conn, skip_locked, now_ms, expiry_batch);
    if (!expired) return std::unexpected(expired.error());
    for (const auto& o : *expired) {
      // An error here leaves before the commit; batches committed earlier stay expired.
      if (auto released = release_holds(**conn, o); !released) return std::unexpected(released.error());
    }
    if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
    total += static_cast<std::int64_t>(expired->size());
    if (static_cast<std::int64_t>(expired->size()) < expiry_batch) return total;
  }
}

// The thread is the last member declared, so it starts once the mutex, the condition variable and
// the other fields exist, and is joined before they are destroyed. Keep it last.
order_expiry_worker::order_expiry_worker(store::database& db, const clock& time, std::chrono::milliseconds every)
    : db_(db),
      time_(time),
      every_(every),
      skip_locked_(store::database_kind(db) == "postgresql"),
      thread_([this](std::stop_token stop) { run(stop); }) {}

// Only asks for the stop; the join happens when the jthread member is destroyed, so destruction
// waits for a sweep in progress.
order_expiry_worker::~order_expiry_worker() {
  thread_.request_stop();
  wake_.notify_all();
}

void order_expiry_worker::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    // The predicate is constantly false, so a stray wake-up does not cut the interval short. The
    // wait comes before the sweep, so the first pass runs one interval after the start.
    if (wake_.wait_for(lock, stop, every_, [] { return false; })) break;
    if (stop.stop_requested()) break;
    // The mutex serves only the wait and is not held during the database work.
    lock.unlock();
    // A failed sweep is reported and the loop carries on, so the next interval tries again.
    if (auto swept = run_expiry_step(db_, skip_locked_, time_.now_ms()); !swept) {
      fmt::print(stderr, "warning: order expiry sweep failed: {}\n", describe(swept.error()));
    }
    lock.lock();
  }
}

}  // namespace tavelo::orders
