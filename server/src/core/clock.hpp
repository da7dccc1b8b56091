#pragma once
// Wall-clock time in integer milliseconds since the epoch, the unit every stored timestamp uses.
#include <cstdint>
#include <filesystem>
#include <memory>

namespace tavelo {

class clock {
 public:
  virtual ~clock() = default;
  virtual std::int64_t now_ms() const = 0;
};

std::unique_ptr<clock> make_system_clock();

#ifdef TAVELO_SERVER_TEST_HOOKS
// Test builds only: the system time plus an offset in milliseconds read from a file on every call,
// so functional tests can let codes and tokens expire without waiting.
std::unique_ptr<clock> make_test_clock(std::filesystem::path offset_file);
#endif

}  // namespace tavelo
