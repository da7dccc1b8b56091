#pragma once
// Errors are values: a status that maps onto HTTP, a message fit to show to the client, and a
// detail for the log only (driver text, constraint names, values: never sent).
#include <expected>
#include <string>
#include <string_view>

namespace tavelo {

enum class status {
  bad_request = 400,
  unauthorized = 401,
  forbidden = 403,
  not_found = 404,
  method_not_allowed = 405,
  conflict = 409,
  gone = 410,
  payload_too_large = 413,
  unsupported_media_type = 415,
  too_many_requests = 429,
  header_fields_too_large = 431,
  internal = 500,
  bad_gateway = 502,
  unavailable = 503,
};

struct error {
  status code = status::internal;
  std::string message;
  std::string detail;
};

// The message and the detail together, for logs and start-up failures.
inline std::string describe(const error& e) {
  if (e.detail.empty()) return e.message;
  return e.message + " (" + e.detail + ")";
}

template <class T>
using result = std::expected<T, error>;

inline std::unexpected<error> fail(status code, std::string message, std::string detail = {}) {
  return std::unexpected(error{code, std::move(message), std::move(detail)});
}

// What a client may read about a failure of ours: nothing of the cause, only what to do.
inline std::string_view public_message(status code) {
  switch (code) {
    case status::conflict:
      return "This conflicts with a record that already exists";
    case status::unavailable:
      return "The service is busy; try again in a moment";
    case status::bad_gateway:
      return "A service we depend on failed; try again later";
    default:
      return "Something went wrong on our side; try again later";
  }
}

// A failure whose cause stays in the log.
inline error hidden_error(status code, std::string detail) {
  return error{code, std::string(public_message(code)), std::move(detail)};
}

}  // namespace tavelo
