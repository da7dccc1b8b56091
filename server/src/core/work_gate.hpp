#pragma once
// Bounds how many callers run one kind of costly work at once (decoding a picture, hashing a
// password), so that their memory and processor time stay bounded however many requests ask.
// Callers beyond the bound wait their turn, first come first served, but only a few of them and
// only for a while: each waiter holds a request worker, and a worker held waiting cannot answer
// anybody else. Per process: what it protects is this process's memory.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "core/error.hpp"

namespace tavelo {

struct work_gate_limits {
  unsigned running = 1;  // callers inside at once
  unsigned waiting = 0;  // callers queued for a place; any more are turned away at once
  std::chrono::milliseconds max_wait{0};
};

class work_gate {
 public:
  // Held while the work runs; leaving the scope gives the place to the next waiter.
  class pass {
   public:
    pass(pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
    pass& operator=(pass&&) = delete;
    ~pass() { release(); }
    // Gives the place up before the end of the scope; once only.
    void release();

   private:
    friend class work_gate;
    explicit pass(work_gate* gate) : gate_(gate) {}
    work_gate* gate_;
  };

  // `what` names the work in the log line of a refusal ("picture decoding").
  work_gate(std::string what, work_gate_limits limits) : what_(std::move(what)), limits_(limits) {}
  work_gate(const work_gate&) = delete;
  work_gate& operator=(const work_gate&) = delete;

  // A place, or 503 "The service is busy; try again in a moment" when the queue is full or the
  // wait ran out.
  result<pass> enter();

 private:
  void leave();

  const std::string what_;
  const work_gate_limits limits_;
  std::mutex mutex_;
  std::condition_variable turn_;
  unsigned inside_ = 0;
  std::uint64_t next_ticket_ = 0;
  std::deque<std::uint64_t> queue_;  // tickets of the waiters, oldest first
};

}  // namespace tavelo
