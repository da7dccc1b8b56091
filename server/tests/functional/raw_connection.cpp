/*
 * Talks to the server over a bare TCP socket, so tests control the exact bytes sent and see when
 * the connection closes. Both readers share `pending_`, which holds bytes received but not yet
 * handed out, and `closed_`, which once set stops further sending and reading.
 */
#include "raw_connection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace tavelo::testing {
namespace {

sockaddr_in loopback(const std::string& address, unsigned short port) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &out.sin_addr);
  return out;
}

// Milliseconds left until `deadline`, for poll.
int left_ms(std::chrono::steady_clock::time_point deadline) {
  // Clamped at 0 because poll takes a negative timeout as "wait for ever".
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

// Binding to `source` sets the address the server sees; port 0 lets the system pick one. On
// failure no socket is kept.
raw_connection::raw_connection(unsigned short port, const std::string& source) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return;
  auto from = loopback(source, 0);
  auto to = loopback("127.0.0.1", port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

raw_connection::~raw_connection() {
  if (fd_ >= 0) ::close(fd_);
}

// The source gives up its descriptor, so it is closed only once.
raw_connection::raw_connection(raw_connection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), closed_(other.closed_), pending_(std::move(other.pending_)) {}

bool raw_connection::send(std::string_view bytes) {
  if (fd_ < 0 || closed_) return false;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE. send may
    // take only part, hence the loop.
    auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string raw_connection::read_until_closed(std::chrono::milliseconds limit) {
  std::string out = std::exchange(pending_, {});
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  while (fd_ >= 0 && !closed_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, left_ms(deadline)) <= 0) break;
    auto n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;
      break;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

std::string raw_connection::read_answer(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  while (fd_ >= 0 && !closed_) {
    // `at < end` ignores look-alike text in the body. With the blank line at 40 and length 5, the
    // answer is 40 + 4 + 5 = 49 bytes; anything beyond stays for the next call.
    if (auto end = pending_.find("\r\n\r\n"); end != std::string::npos) {
      std::size_t length = 0;
      constexpr std::string_view field = "\r\nContent-Length: ";
      if (auto at = pending_.find(field); at != std::string::npos && at < end) {
        length = std::strtoul(pending_.c_str() + at + field.size(), nullptr, 10);
      }
      const std::size_t whole = end + 4 + length;
      if (pending_.size() >= whole) {
        std::string answer = pending_.substr(0, whole);
        pending_.erase(0, whole);
        return answer;
      }
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, left_ms(deadline)) <= 0) break;
    auto n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;
      break;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
  return {};
}

bool raw_connection::readable_now() const {
  // A closed peer also counts as readable, as does having no socket.
  if (fd_ < 0) return true;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

}  // namespace tavelo::testing
