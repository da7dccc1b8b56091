#include "core/work_gate.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tavelo {

void work_gate::pass::release() {
  if (gate_) std::exchange(gate_, nullptr)->leave();
}

result<work_gate::pass> work_gate::enter() {
  std::unique_lock lock(mutex_);
  if (queue_.empty() && inside_ < limits_.running) {
    ++inside_;
    return pass(this);
  }
  if (queue_.size() >= limits_.waiting) {
    return std::unexpected(hidden_error(
        status::unavailable, fmt::format("{}: {} running and {} waiting already", what_, inside_, queue_.size())));
  }
  const std::uint64_t ticket = next_ticket_++;
  queue_.push_back(ticket);
  const bool admitted =
      turn_.wait_for(lock, limits_.max_wait, [&] { return queue_.front() == ticket && inside_ < limits_.running; });
  if (!admitted) {
    queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
    // The waiter behind may now be at the front with a place free.
    turn_.notify_all();
    return std::unexpected(
        hidden_error(status::unavailable, fmt::format("{}: no place within {} ms", what_, limits_.max_wait.count())));
  }
  queue_.pop_front();
  ++inside_;
  // With more than one place free the next waiter need not wait for a leave.
  turn_.notify_all();
  return pass(this);
}

void work_gate::leave() {
  {
    std::lock_guard lock(mutex_);
    --inside_;
  }
  turn_.notify_all();
}

}  // namespace tavelo
