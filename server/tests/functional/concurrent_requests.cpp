/*
 * Holds one thread per request at a spinning gate until the last arrives, then lets them all send.
 */
#include "concurrent_requests.hpp"

#include <atomic>
#include <thread>

namespace tavelo::testing {

std::vector<http_answer> all_at_once(int count, const std::function<http_answer(int, http_client&)>& request) {
  std::vector<http_answer> answers(static_cast<std::size_t>(count));
  std::atomic<int> ready{0};
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([&, i] {
        http_client client;
        ready.fetch_add(1);
        while (ready.load() < count) std::this_thread::yield();
        answers[static_cast<std::size_t>(i)] = request(i, client);
      });
    }
  }
  // Leaving the block above joined every jthread, so no slot is still being written.
  return answers;
}

}  // namespace tavelo::testing
