#include "http/access_log.hpp"

#include <cstdio>

#include <fmt/format.h>

namespace tavelo::http {

void log_access(std::string_view request_id, std::string_view method, std::string_view path, int status,
                std::chrono::microseconds duration) {
  // Paths are client text: cap them and drop control characters so one request is one line.
  constexpr std::size_t max_logged_path = 200;
  std::string clean;
  for (char c : path.substr(0, max_logged_path)) clean.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
  auto line = fmt::format("access id={} {} {} {} {:.3f}ms\n", request_id, method, clean, status,
                          static_cast<double>(duration.count()) / 1000.0);
  // One write per line keeps lines whole when several threads log at once.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace tavelo::http
