// Leaks on purpose, to show what the sanitizer build's leak suppressions let through: memory a
// suppressed library keeps for itself passes, memory our own code loses still fails the exit.
// Usage: shell_leak_probe library|own

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <string_view>

namespace {

// Kept in a volatile slot and then dropped, so the compiler cannot remove the allocation.
int* volatile lost = nullptr;

}  // namespace

int main(int argc, char** argv) {
  std::string_view what = argc > 1 ? argv[1] : "";
  // The font library's set of fonts, created and never freed, as the window's text rendering does.
  FcPatternCreate();
  if (what == "own") {
    lost = new int[64];
    lost = nullptr;
  } else if (what != "library") {
    std::fprintf(stderr, "usage: shell_leak_probe library|own\n");
    return 2;
  }
  return 0;
}
