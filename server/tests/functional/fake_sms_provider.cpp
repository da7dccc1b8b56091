/*
 * Runs a small HTTP listener on loopback that records posted messages and appends the delivered
 * ones to the inbox file. One thread polls for connections and starts a thread for each; that
 * thread reads a single request, updates the counts and picks a status under the mutex, then
 * sleeps and answers outside it. Tests script statuses and delays and read the counts through the
 * same mutex. A delivery is recorded before its answer goes out, so a test can see a message whose
 * sender is still waiting.
 */
#include "fake_sms_provider.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace tavelo::testing {
namespace {

// Requests are a few hundred bytes; anything past this is a broken client.
constexpr std::size_t max_request_bytes = 64 * 1024;

// Starts at the first CRLF, so the request line is skipped. Keys are lowercased before the
// comparison, so `name` must be given in lower case, and `head` must end in CRLF or its last
// header is not found. An absent header and an empty one both give an empty string.
std::string header_value(const std::string& head, const std::string& name) {
  std::size_t at = 0;
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    const auto colon = head.find(':', at);
    const auto end = head.find("\r\n", at);
    // A colon beyond the end of the line belongs to a later header. `at` has already moved past
    // the CRLF, so the loop goes on to the next line.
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

// The body is always `{}`, which is why Content-Length is fixed at 2. MSG_NOSIGNAL turns a client
// that has hung up into a failed send instead of a SIGPIPE that would end the test process.
void answer(int fd, int status) {
  const std::string text =
      "HTTP/1.1 " + std::to_string(status) +
      " Answer\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
  (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

}  // namespace

fake_sms_provider::fake_sms_provider(std::filesystem::path inbox) : inbox_(std::move(inbox)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 64) != 0) {
    throw std::runtime_error("fake SMS provider: cannot listen");
  }
  // The port was left at 0, so the kernel chose one at bind; it is read back here for url().
  socklen_t length = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length);
  port_ = ntohs(addr.sin_port);
  // Started last, since serve() uses the listener at once.
  acceptor_ = std::thread([this] { serve(); });
}

fake_sms_provider::~fake_sms_provider() {
  // The acceptor is the only thread that adds to `connections_`, so once it is joined the list can
  // be walked without the lock. It notices the flag within one poll timeout, 100 ms. Joining the
  // handlers also waits out any delay they are still sleeping through.
  stopping_ = true;
  acceptor_.join();
  for (auto& t : connections_) t.join();
  ::close(listener_);
}

std::string fake_sms_provider::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/messages"; }

void fake_sms_provider::answer_with(const std::string& phone, std::vector<int> statuses) {
  std::lock_guard lock(mutex_);
  // Replaces whatever was left of an earlier script for this phone.
  scripted_[phone].assign(statuses.begin(), statuses.end());
}

void fake_sms_provider::delay_answers(const std::string& phone, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delays_[phone] = delay;
}

std::size_t fake_sms_provider::posts_to(const std::string& phone) const {
  std::lock_guard lock(mutex_);
  auto it = posts_.find(phone);
  // Counts every well-formed post, including those answered with a failure and repeats of a key.
  return it == posts_.end() ? 0 : it->second;
}
std::size_t fake_sms_provider::deliveries_to(const std::string& phone) const {
  std::lock_guard lock(mutex_);
  auto it = deliveries_.find(phone);
  return it == deliveries_.end() ? 0 : it->second;
}
std::size_t fake_sms_provider::deliveries() const {
  std::lock_guard lock(mutex_);
  return total_deliveries_;
}
std::size_t fake_sms_provider::posts() const {
  std::lock_guard lock(mutex_);
  return total_posts_;
}
std::string fake_sms_provider::last_authorization() const {
  std::lock_guard lock(mutex_);
  return authorization_;
}
std::vector<std::string> fake_sms_provider::keys_posted_to(const std::string& phone) const {
  std::lock_guard lock(mutex_);
  auto it = keys_.find(phone);
  // In order of arrival, with a key listed again for each retry.
  return it == keys_.end() ? std::vector<std::string>{} : it->second;
}

void fake_sms_provider::serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The timeout lets the loop look at `stopping_` even when nobody connects.
    if (::poll(&p, 1, 100) <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd] {
      handle(fd);
      ::close(fd);
    });
  }
}

void fake_sms_provider::handle(int fd) {
  std::string data;
  char buffer[4096];
  std::size_t head_end = std::string::npos;
  std::size_t wanted = 0;
  for (;;) {
    // The 4 is the blank line's CRLF CRLF: with the head ending at 120 and a Content-Length of 30,
    // reading stops at 154 bytes.
    if (head_end != std::string::npos && data.size() >= head_end + 4 + wanted) break;
    if (data.size() > max_request_bytes) return;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    data.append(buffer, static_cast<std::size_t>(got));
    if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
      // Keeping two bytes past `head_end` leaves the last header its CRLF, which header_value
      // needs.
      const auto length = header_value(data.substr(0, head_end + 2), "content-length");
      wanted = length.empty() ? 0 : std::stoul(length);
    }
  }
  const std::string head = data.substr(0, head_end + 2);
  // With exceptions off, malformed JSON gives a discarded value, which is not an object and so is
  // answered 400 before anything is counted.
  const auto message = nlohmann::json::parse(data.substr(head_end + 4, wanted), nullptr, false);
  if (!message.is_object() || !message.contains("to") || !message.contains("text")) return answer(fd, 400);
  const std::string to = message.at("to");
  const std::string key = header_value(head, "idempotency-key");

  int status = 200;
  std::chrono::milliseconds delay{0};
  {
    std::lock_guard lock(mutex_);
    authorization_ = header_value(head, "authorization");
    ++posts_[to];
    ++total_posts_;
    if (!key.empty()) keys_[to].push_back(key);
    // Each post uses up one scripted status, repeats included. After {500, 200} the first post
    // delivers nothing and the second delivers.
    if (auto it = scripted_.find(to); it != scripted_.end() && !it->second.empty()) {
      status = it->second.front();
      it->second.pop_front();
    }
    // A delay set for this phone wins over the one set for everybody.
    if (auto it = delays_.find(to); it != delays_.end())
      delay = it->second;
    else if (auto all = delays_.find(""); all != delays_.end())
      delay = all->second;
    // A key seen before is answered as it was taken, without sending again.
    const bool repeat = !key.empty() && delivered_keys_.contains(key);
    if (status >= 200 && status < 300 && !repeat) {
      // Only a delivered key is remembered, so a retry after a scripted failure still delivers.
      if (!key.empty()) delivered_keys_[key] = true;
      ++deliveries_[to];
      ++total_deliveries_;
      // Written under the lock so that lines from parallel handlers cannot mix; the temporary
      // stream is flushed and closed at the end of the statement, before the answer.
      std::ofstream(inbox_, std::ios::app) << nlohmann::json{{"to", to}, {"text", message.at("text")}}.dump() << "\n";
    }
  }
  // Sleeping without the lock keeps other posts and the test's own queries moving.
  std::this_thread::sleep_for(delay);
  answer(fd, status);
}

}  // namespace tavelo::testing
