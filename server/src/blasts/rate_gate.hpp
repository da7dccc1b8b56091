#pragma once
// Paces sends: at most `global_per_second` messages a second from this server, and at most
// `per_owner_per_second` for any one organiser, so one large blast cannot starve the others nor
// run past what the provider allows. Turns are handed out evenly spaced rather than in bursts.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace tavelo::blasts {

class rate_gate {
 public:
  using clock_type = std::chrono::steady_clock;

  rate_gate(double global_per_second, double per_owner_per_second);

  // The time at which the caller may send one message of `owner_id`; the turn is taken.
  clock_type::time_point take_turn(std::int64_t owner_id);

 private:
  std::mutex mutex_;
  clock_type::duration global_spacing_;
  clock_type::duration owner_spacing_;
  clock_type::time_point global_next_{};
  std::unordered_map<std::int64_t, clock_type::time_point> owner_next_;
};

}  // namespace tavelo::blasts
