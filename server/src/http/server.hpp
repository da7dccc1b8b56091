#pragma once
// The HTTP/1.1 listener: keep-alive sessions as coroutines on a pool of threads sharing one
// event loop, with deadlines for idle and slow clients, a cap on the connections of one client
// address and a bounded drain on SIGTERM/SIGINT. Requests are handled on a separate bounded pool,
// so that a slow query or a password hash never stalls the sockets of other clients.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "http/client_address.hpp"
#include "http/pipeline.hpp"

namespace tavelo::http {

// Requests with this method under this path prefix may carry a body up to max_bytes instead of the
// JSON routes' limit (raw picture uploads).
struct large_body_route {
  std::string method;
  std::string path_prefix;
  std::uint64_t max_bytes = 0;
};

struct server_settings {
  std::string host = "127.0.0.1";
  unsigned short port = 8787;
  unsigned threads = 1;  // network threads: reading and writing sockets, never waiting on the database
  unsigned workers = 1;  // request handlers, each holding at most one database connection
  std::size_t max_connections = 4096;
  // Connections one client address (an IPv6 /64) may hold open; more are turned away at once.
  // Trusted proxies are not counted: every client behind them shares their address.
  std::size_t max_connections_per_address = 128;
  std::chrono::seconds header_timeout{10};      // from the accept, or the first byte after keep-alive
  std::chrono::seconds keep_alive_timeout{30};  // idle between two requests on one connection
  trusted_proxies proxies;
  std::vector<large_body_route> large_bodies;
};

class server {
 public:
  // Binds the address; port 0 picks a free one.
  static result<std::unique_ptr<server>> create(const server_settings& settings, pipeline& app);
  ~server();

  unsigned short port() const;
  // Serves until SIGTERM or SIGINT, then stops accepting and lets requests in flight finish.
  void run();

 private:
  struct impl;
  explicit server(std::unique_ptr<impl> state);
  std::unique_ptr<impl> impl_;
};

}  // namespace tavelo::http
