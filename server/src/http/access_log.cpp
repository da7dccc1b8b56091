#include "http/access_log.hpp"

#include <cstdio>

#include <fmt/format.h>

namespace tavelo::http {

void log_access(std::string_view request_id, std::string_view method, std::string_view path, int status,
                std::chrono::microseconds duration, std::string_view failure_detail) {
  // Paths and details may hold client text: cap them and drop control characters so one request
  // is one line.
  constexpr std::size_t max_logged_path = 200;
  constexpr std::size_t max_logged_detail = 1000;
  auto clean = [](std::string_view text, std::size_t cap) {
    std::string out;
    for (char c : text.substr(0, cap)) out.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
    return out;
  };
  auto line = fmt::format("access id={} {} {} {} {:.3f}ms", request_id, method, clean(path, max_logged_path), status,
                          static_cast<double>(duration.count()) / 1000.0);
  if (!failure_detail.empty()) line += fmt::format(" error=\"{}\"", clean(failure_detail, max_logged_detail));
  line += '\n';
  // One write per line keeps lines whole when several threads log at once.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace tavelo::http
