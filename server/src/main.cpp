/*
 * Parses the command line and environment, then exits with 2 on bad options, 0 after printing
 * help, or the result of running the service.
 */
#include <cstdlib>

#include <fmt/format.h>

#include "app/options.hpp"
#include "app/service.hpp"

int main(int argc, char** argv) {
  auto opts = tavelo::app::parse_options(argc, argv, [](const char* name) -> const char* { return std::getenv(name); });
  if (!opts) {
    fmt::print(stderr, "tavelo-server: {}\n", opts.error().message);
    return 2;
  }
  if (opts->help) {
    fmt::print("{}", tavelo::app::usage_text());
    return 0;
  }
  return tavelo::app::run_service(*opts);
}
