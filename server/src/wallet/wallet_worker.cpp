/*
 * Runs the wallet's recurring work on one background thread: it releases earnings that are due,
 * then polls the payment provider and applies the payout changes it reports. Each batch and each
 * change has its own transaction, so an error ends the pass but keeps what was already committed.
 * The database, provider and clock are held by reference and must outlive the worker.
 */
#include "wallet/wallet_worker.hpp"

#include <fmt/format.h>

#include "wallet/earnings.hpp"
#include "wallet/payouts.hpp"

namespace tavelo::wallet {
namespace {

// Earnings released per transaction: short transactions keep the organisers' balance rows free
// for the sales that update them.
constexpr std::int64_t release_batch = 200;

result<std::int64_t> release_all_due(store::database& db, std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  std::int64_t total = 0;
  for (;;) {
    auto tx = store::transaction::begin(**conn);
    if (!tx) return std::unexpected(tx.error());
    auto released = release_due(**conn, now_ms, release_batch);
    if (!released) return std::unexpected(released.error());
    if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
    total += *released;
    // A short batch means nothing due is left: 450 earnings go as 200, 200 and 50. Exactly 400
    // need a third, empty batch to end the loop.
    if (*released < release_batch) return total;
  }
}

result<std::int64_t> apply_service_changes(store::database& db, payment_provider& provider, std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  auto changes = provider.poll(**conn, now_ms);
  if (!changes) return std::unexpected(changes.error());
  std::int64_t applied = 0;
  for (const auto& change : *changes) {
    auto tx = store::transaction::begin(**conn);
    if (!tx) return std::unexpected(tx.error());
    auto moved = apply_payout_change(**conn, change, now_ms);
    if (!moved) return std::unexpected(moved.error());
    if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
    // A change that was already recorded answers false and is not counted.
    applied += *moved ? 1 : 0;
  }
  return applied;
}

}  // namespace

result<std::int64_t> run_wallet_step(store::database& db, payment_provider& provider, std::int64_t now_ms) {
  auto released = release_all_due(db, now_ms);
  if (!released) return std::unexpected(released.error());
  auto applied = apply_service_changes(db, provider, now_ms);
  if (!applied) return std::unexpected(applied.error());
  return *released + *applied;
}

// thread_ is the last member, so all that run uses exists before it starts and is destroyed after
// the join.
wallet_worker::wallet_worker(store::database& db, payment_provider& provider, const clock& time,
                             std::chrono::milliseconds every)
    : db_(db), provider_(provider), time_(time), every_(every), thread_([this](std::stop_token stop) { run(stop); }) {}

// The jthread joins as it is destroyed, so this waits for a pass under way.
wallet_worker::~wallet_worker() {
  thread_.request_stop();
  wake_.notify_all();
}

void wallet_worker::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    // The predicate is constantly false, so a timeout and a stop both return false here; the next
    // line tells them apart.
    if (wake_.wait_for(lock, stop, every_, [] { return false; })) break;
    if (stop.stop_requested()) break;
    lock.unlock();
    if (auto moved = run_wallet_step(db_, provider_, time_.now_ms()); !moved) {
      fmt::print(stderr, "warning: wallet step failed: {}\n", describe(moved.error()));
    }
    lock.lock();
  }
}

}  // namespace tavelo::wallet
