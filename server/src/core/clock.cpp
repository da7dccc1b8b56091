/*
 * Supplies the current time through the clock interface, from the system or, with test hooks
 * compiled in, shifted by an offset.
 */
#include "core/clock.hpp"

#include <chrono>
#include <fstream>

namespace tavelo {
namespace {

std::int64_t system_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

class system_clock_impl final : public clock {
 public:
  std::int64_t now_ms() const override { return system_now_ms(); }
};

#ifdef TAVELO_SERVER_TEST_HOOKS
class test_clock_impl final : public clock {
 public:
  explicit test_clock_impl(std::filesystem::path file) : file_(std::move(file)) {}
  std::int64_t now_ms() const override {
    std::int64_t offset = 0;
    std::ifstream in(file_);
    in >> offset;
    // A missing or unreadable number leaves the stream failed and the offset unused. The stream is
    // tested, not the value, because a number out of range stores the type's limit in offset.
    return system_now_ms() + (in ? offset : 0);
  }

 private:
  std::filesystem::path file_;
};
#endif

}  // namespace

std::unique_ptr<clock> make_system_clock() { return std::make_unique<system_clock_impl>(); }

#ifdef TAVELO_SERVER_TEST_HOOKS
std::unique_ptr<clock> make_test_clock(std::filesystem::path offset_file) {
  return std::make_unique<test_clock_impl>(std::move(offset_file));
}
#endif

}  // namespace tavelo
