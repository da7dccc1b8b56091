/*
 * Plays the payment provider on a loopback port: it reads HTTP requests, records them and answers
 * with a status the test can choose and an empty JSON object. The constructor is listening before
 * it starts the single thread that accepts and handles connections; the destructor sets a flag and
 * joins that thread. The chosen statuses and the recorded calls are shared between this thread and
 * the test, under one mutex. Paths are stored without the "/v1" that url() ends in, so tests write
 * "/charges".
 */
#include "fake_payment_service.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tavelo::testing {
namespace {

// Requests are a few hundred bytes; anything past this is a broken client.
constexpr std::size_t max_request_bytes = 64 * 1024;
// Bounds how long the idle thread takes to notice that it should stop.
constexpr int poll_ms = 100;

// The name must be given in lower case. The search starts after the first line break, which skips
// the request line, and the head must end in a line break or its last header is not found.
std::string header_value(const std::string& head, const std::string& name) {
  std::size_t at = 0;
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    const auto colon = head.find(':', at);
    const auto end = head.find("\r\n", at);
    if (colon == std::string::npos || end == std::string::npos || colon > end) continue;
    std::string key = head.substr(at, colon - at);
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key == name) {
      auto value = head.substr(colon + 1, end - colon - 1);
      const auto first = value.find_first_not_of(' ');
      return first == std::string::npos ? "" : value.substr(first);
    }
  }
  return {};
}

// MSG_NOSIGNAL keeps a client that has already hung up from ending the test process with SIGPIPE.
void answer(int fd, int status) {
  const std::string text =
      "HTTP/1.1 " + std::to_string(status) +
      " Answer\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
  (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

}  // namespace

fake_payment_service::fake_payment_service() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, so the system picks a free one; getsockname reads it back below.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 64) != 0) {
    throw std::runtime_error("fake payment service: cannot listen");
  }
  socklen_t length = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { serve(); });
}

// The listener is closed only after the join, because the thread polls it until then.
fake_payment_service::~fake_payment_service() {
  stopping_ = true;
  acceptor_.join();
  ::close(listener_);
}

std::string fake_payment_service::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

// The status holds for all later calls to this path until it is set again.
void fake_payment_service::answer_with(const std::string& path, int status) {
  std::lock_guard lock(mutex_);
  statuses_[path] = status;
}

// Returns a copy, so the caller can go through it while new calls arrive.
std::vector<payment_call> fake_payment_service::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<payment_call> fake_payment_service::calls_to(const std::string& path) const {
  std::vector<payment_call> out;
  for (auto& c : calls()) {
    if (c.path == path) out.push_back(c);
  }
  return out;
}

// One connection at a time: the server's requests are short, and the backlog holds the rest.
void fake_payment_service::serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, poll_ms) <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    handle(fd);
    ::close(fd);
  }
}

void fake_payment_service::handle(int fd) {
  std::string data;
  char buffer[4096];
  std::size_t head_end = std::string::npos;
  std::size_t wanted = 0;
  for (;;) {
    // Needs the head, its 4 closing bytes and the body: with head_end at 200 and a Content-Length
    // of 50, 254 bytes.
    if (head_end != std::string::npos && data.size() >= head_end + 4 + wanted) break;
    if (data.size() > max_request_bytes) return;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    // A request cut off early is neither recorded nor answered.
    if (got <= 0) return;
    data.append(buffer, static_cast<std::size_t>(got));
    if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
      const auto length = header_value(data.substr(0, head_end + 2), "content-length");
      wanted = length.empty() ? 0 : std::stoul(length);
    }
  }
  const std::string head = data.substr(0, head_end + 2);
  const auto request_line_end = head.find("\r\n");
  const std::string request_line = head.substr(0, request_line_end);
  const auto path_start = request_line.find(' ') + 1;
  std::string path = request_line.substr(path_start, request_line.find(' ', path_start) - path_start);
  if (path.starts_with("/v1")) path = path.substr(3);
  // Parsing without exceptions turns a body that is not JSON into a discarded value, so it cannot
  // end the thread.
  payment_call call{path, header_value(head, "idempotency-key"), header_value(head, "authorization"),
                    nlohmann::json::parse(data.substr(head_end + 4, wanted), nullptr, false)};
  int status = path == "/charges" ? 202 : 200;
  {
    // Recorded before the answer goes out, so a client that has its answer can count on the call
    // being listed.
    std::lock_guard lock(mutex_);
    if (auto it = statuses_.find(path); it != statuses_.end()) status = it->second;
    calls_.push_back(std::move(call));
  }
  answer(fd, status);
}

}  // namespace tavelo::testing
