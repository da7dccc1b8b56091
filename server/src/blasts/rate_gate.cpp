/*
 * Hands out send times under one mutex without sleeping itself: the caller waits until the time it
 * is given.
 */
#include "blasts/rate_gate.hpp"

#include <algorithm>

namespace tavelo::blasts {
namespace {

// Owners whose last turn is long past are forgotten, so the table holds only active senders.
constexpr std::size_t owners_before_sweep = 1024;

rate_gate::clock_type::duration spacing(double per_second) {
  return std::chrono::duration_cast<rate_gate::clock_type::duration>(std::chrono::duration<double>(1.0 / per_second));
}

}  // namespace

rate_gate::rate_gate(double global_per_second, double per_owner_per_second)
    : global_spacing_(spacing(global_per_second)), owner_spacing_(spacing(per_owner_per_second)) {}

rate_gate::clock_type::time_point rate_gate::take_turn(std::int64_t owner_id) {
  std::lock_guard lock(mutex_);
  const auto now = clock_type::now();
  if (owner_next_.size() > owners_before_sweep) {
    // An entry in the past no longer delays anyone, since the turn is at least now, so dropping it
    // changes no pacing.
    std::erase_if(owner_next_, [now](const auto& entry) { return entry.second < now; });
  }
  auto& owner_next = owner_next_[owner_id];
  // At 20 a second per owner, three immediate calls for one new owner get turns 0, 50 and 100 ms
  // from now.
  const auto turn = std::max({now, global_next_, owner_next});
  global_next_ = turn + global_spacing_;
  owner_next = turn + owner_spacing_;
  return turn;
}

}  // namespace tavelo::blasts
