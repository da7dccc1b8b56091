#pragma once
// Test builds write the moments of start-up on standard error ("tavelo: mark NAME MS", wall-clock
// milliseconds), so a benchmark can show where a start spends its time. Release builds write nothing.
#include <glib.h>

#include <cstdio>

#include "build_settings.hpp"

namespace tavelo::linux_shell {

inline void startup_mark(const char* name) {
  if constexpr (build_settings::automation) {
    std::fprintf(stderr, "tavelo: mark %s %.1f\n", name, static_cast<double>(g_get_real_time()) / 1000.0);
  }
}

}  // namespace tavelo::linux_shell
