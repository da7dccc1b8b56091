#pragma once
// One TCP connection to the server driven byte by byte, for what a well-behaved client never does:
// holding sockets idle, trickling a header, declaring a body and not sending it. The source address
// may be any loopback address (127.0.0.2, ...), so that one test can play several clients.
#include <chrono>
#include <string>
#include <string_view>

namespace tavelo::testing {

class raw_connection {
 public:
  // Connects to 127.0.0.1:port from `source`; connected() tells whether that worked.
  explicit raw_connection(unsigned short port, const std::string& source = "127.0.0.1");
  ~raw_connection();
  raw_connection(raw_connection&& other) noexcept;
  raw_connection& operator=(raw_connection&&) = delete;
  raw_connection(const raw_connection&) = delete;
  raw_connection& operator=(const raw_connection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // False once the server has closed or reset the connection.
  bool send(std::string_view bytes);
  // Everything that arrives until the server closes the connection or `limit` passes; closed()
  // then tells which of the two ended it.
  std::string read_until_closed(std::chrono::milliseconds limit);
  // One whole answer (header and Content-Length body) within `limit`, leaving the connection open;
  // empty when none came.
  std::string read_answer(std::chrono::milliseconds limit);
  // Whether the server has closed the connection (or sent something) by now, without waiting.
  bool readable_now() const;
  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool closed_ = false;
  std::string pending_;  // bytes read past the last whole answer
};

}  // namespace tavelo::testing
