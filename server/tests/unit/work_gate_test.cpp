#include "core/work_gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/retry_time.hpp"

namespace tavelo {
namespace {

using namespace std::chrono_literals;

// Long enough that a waiter which should be admitted is admitted well before it, on a loaded
// machine too.
constexpr auto patient = 10s;

TEST(WorkGate, LetsAFewInQueuesAFewMoreAndTurnsTheRestAway) {
  work_gate gate("test work", {.running = 2, .waiting = 1, .max_wait = patient});
  auto first = gate.enter();
  auto second = gate.enter();
  ASSERT_TRUE(first && second);

  std::atomic<bool> third_in{false};
  auto third = std::async(std::launch::async, [&] {
    auto pass = gate.enter();
    third_in = pass.has_value();
    return pass.has_value();
  });
  // The third is queued, so a fourth finds the queue full and is refused at once.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(third_in);
  const auto asked = std::chrono::steady_clock::now();
  auto fourth = gate.enter();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
  ASSERT_FALSE(fourth);
  EXPECT_EQ(fourth.error().code, status::unavailable);
  EXPECT_EQ(fourth.error().message, "The service is busy; try again in a moment");
  EXPECT_NE(fourth.error().detail.find("test work"), std::string::npos) << fourth.error().detail;

  first->release();
  EXPECT_TRUE(third.get()) << "a place given up goes to the waiter";
  EXPECT_TRUE(gate.enter()) << "the third's pass ended with it";
}

TEST(WorkGate, AWaiterGivesUpAfterItsWait) {
  constexpr auto short_wait = 200ms;
  work_gate gate("test work", {.running = 1, .waiting = 1, .max_wait = short_wait});
  auto held = gate.enter();
  ASSERT_TRUE(held);
  const auto asked = std::chrono::steady_clock::now();
  auto late = gate.enter();
  EXPECT_GE(std::chrono::steady_clock::now() - asked, short_wait);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().code, status::unavailable);
  // The queue it left is free again, and the place it never had comes back with the holder's.
  held->release();
  EXPECT_TRUE(gate.enter());
}

TEST(WorkGate, WaitersGoInTheOrderTheyCame) {
  work_gate gate("test work", {.running = 1, .waiting = 4, .max_wait = patient});
  auto held = gate.enter();
  ASSERT_TRUE(held);
  std::mutex order_mutex;
  std::vector<int> order;
  std::vector<std::future<void>> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.push_back(std::async(std::launch::async, [&, i] {
      auto pass = gate.enter();
      ASSERT_TRUE(pass);
      std::lock_guard lock(order_mutex);
      order.push_back(i);
    }));
    std::this_thread::sleep_for(50ms);  // each queued before the next asks
  }
  held->release();
  for (auto& w : waiters) w.get();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(RetryTime, SaysWholeUnitsRoundedUp) {
  struct kase {
    std::int64_t wait_ms;
    const char* want;
  };
  for (const auto& c : {kase{0, "try again in 1 second"}, kase{1'001, "try again in 2 seconds"},
                        kase{59'999, "try again in 60 seconds"}, kase{60'000, "try again in 1 minute"},
                        kase{60'001, "try again in 2 minutes"}, kase{15 * 60'000 - 5, "try again in 15 minutes"}}) {
    EXPECT_EQ(try_again_in(c.wait_ms), c.want) << c.wait_ms;
  }
}

}  // namespace
}  // namespace tavelo
