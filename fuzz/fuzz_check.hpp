#pragma once
// A broken property ends the run the way a sanitizer report does, so that libFuzzer keeps the input
// and the corpus replay test fails on it.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tavelo::fuzz {

[[noreturn]] inline void broken(std::string_view property, std::string_view detail) {
  std::fprintf(stderr, "\n==fuzz== property broken: %.*s\n==fuzz== %.*s\n", static_cast<int>(property.size()),
               property.data(), static_cast<int>(detail.size()), detail.data());
  std::fflush(stderr);
  std::abort();
}

inline void expect(bool holds, std::string_view property, std::string_view detail = {}) {
  if (!holds) broken(property, detail);
}

}  // namespace tavelo::fuzz
