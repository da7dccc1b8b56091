#pragma once
// Errors are values: a status that maps onto HTTP and a message fit to show to the client.
#include <expected>
#include <string>

namespace tavelo {

enum class status {
  bad_request = 400,
  unauthorized = 401,
  forbidden = 403,
  not_found = 404,
  method_not_allowed = 405,
  conflict = 409,
  payload_too_large = 413,
  too_many_requests = 429,
  internal = 500,
  bad_gateway = 502,
  unavailable = 503,
};

struct error {
  status code = status::internal;
  std::string message;
};

template <class T>
using result = std::expected<T, error>;

inline std::unexpected<error> fail(status code, std::string message) {
  return std::unexpected(error{code, std::move(message)});
}

}  // namespace tavelo
