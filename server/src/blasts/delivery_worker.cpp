#include "blasts/delivery_worker.hpp"

#include <fmt/format.h>

namespace tavelo::blasts {
namespace {

// After a database failure a thread waits before trying again, so an outage is not a busy loop.
constexpr std::chrono::milliseconds failure_pause{2000};
// Every thread moves the same blast's counters, so under a slow disk a thread can queue behind the
// others past the database's lock time-out; it tries again rather than leave its sent rows to the
// lease (they would be posted again, harmlessly but late).
constexpr int record_attempts = 4;
constexpr std::chrono::milliseconds record_retry_pause{100};

}  // namespace

delivery_worker::delivery_worker(store::database& db, claim_style style, const clock& time, sms::sms_sender& sender,
                                 worker_settings settings)
    : db_(db),
      style_(style),
      time_(time),
      sender_(sender),
      settings_(settings),
      gate_(settings.global_per_second, settings.per_owner_per_second) {
  for (unsigned i = 0; i < settings_.threads; ++i) {
    threads_.emplace_back([this](std::stop_token stop) { run(stop); });
  }
}

delivery_worker::~delivery_worker() {
  for (auto& t : threads_) t.request_stop();
  wake_.notify_all();
  threads_.clear();
}

void delivery_worker::wake() {
  {
    std::lock_guard lock(mutex_);
    ++wakes_;
  }
  wake_.notify_all();
}

void delivery_worker::idle(const std::stop_token& stop, std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex_);
  const auto seen = wakes_;
  wake_.wait_for(lock, stop, pause, [&] { return wakes_ != seen; });
}

void delivery_worker::run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    auto claimed = work_once(stop);
    if (!claimed) {
      fmt::print(stderr, "warning: blast delivery: {}\n", describe(claimed.error()));
      idle(stop, failure_pause);
    } else if (*claimed == 0) {
      idle(stop, settings_.idle_poll);
    }
  }
}

result<std::size_t> delivery_worker::work_once(const std::stop_token& stop) {
  auto conn = db_.acquire();
  if (!conn) return std::unexpected(conn.error());
  auto batch = claim_due(**conn, style_, claim_batch, time_.now_ms());
  if (!batch) return std::unexpected(batch.error());
  std::vector<attempt_outcome> outcomes;
  outcomes.reserve(batch->size());
  for (const auto& message : *batch) {
    if (stop.stop_requested()) break;
    std::this_thread::sleep_until(gate_.take_turn(message.owner_id));
    auto outcome = attempt(**conn, sender_, message, time_.now_ms());
    if (!outcome) return std::unexpected(outcome.error());
    outcomes.push_back(std::move(*outcome));
  }
  for (int attempt = 1;; ++attempt) {
    auto recorded = record_outcomes(**conn, *batch, outcomes, time_.now_ms());
    if (recorded) break;
    if (attempt == record_attempts || recorded.error().code != status::unavailable) {
      return std::unexpected(recorded.error());
    }
    std::this_thread::sleep_for(record_retry_pause * attempt);
  }
  // Rows left unsent at a stop go back at once rather than wait out their lease.
  for (std::size_t i = outcomes.size(); i < batch->size(); ++i) {
    if (auto released = release_claim(**conn, (*batch)[i], time_.now_ms()); !released) {
      return std::unexpected(released.error());
    }
  }
  return batch->size();
}

}  // namespace tavelo::blasts
