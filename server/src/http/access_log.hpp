#pragma once
// One line per request on standard error: id, method, path without query, status, duration.
// Never the query string, headers or bodies: they carry tokens and codes. A failure adds its
// log-only detail (driver text and the like) to the same line.
#include <chrono>
#include <string_view>

namespace tavelo::http {

void log_access(std::string_view request_id, std::string_view method, std::string_view path, int status,
                std::chrono::microseconds duration, std::string_view failure_detail = {});

}  // namespace tavelo::http
