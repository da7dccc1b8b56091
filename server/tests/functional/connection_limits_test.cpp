// One client must not starve the others: a cap on the connections of one address, one deadline for
// a whole request header, and a limit on idle keep-alive connections. Several clients are played
// from several loopback addresses (127.0.0.2, ...), all through the real server.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <thread>
#include <vector>

#include "http_client.hpp"
#include "raw_connection.hpp"
#include "server_process.hpp"

namespace tavelo::testing {
namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

constexpr const char* flooder = "127.0.0.2";
constexpr const char* balancer = "127.0.0.3";
constexpr std::string_view health_request = "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n";
// How soon a health check must be answered while another address floods: a bound on the service's
// behaviour, loose enough for a loaded machine, far below the flood's hold on its sockets.
constexpr auto answered_within = 1s;

std::chrono::milliseconds since(steady::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - start);
}

std::vector<raw_connection> open_idle(unsigned short port, const char* source, int count) {
  std::vector<raw_connection> out;
  for (int i = 0; i < count; ++i) {
    out.emplace_back(port, source);
    if (!out.back().connected()) throw std::runtime_error("cannot connect from " + std::string(source));
  }
  return out;
}

// How many of `conns` the server has answered or closed, waiting until `expected` are or `limit` passes.
std::size_t turned_away(const std::vector<raw_connection>& conns, std::size_t expected,
                        std::chrono::milliseconds limit) {
  const auto deadline = steady::now() + limit;
  for (;;) {
    auto n = static_cast<std::size_t>(std::ranges::count_if(conns, &raw_connection::readable_now));
    if (n >= expected || steady::now() >= deadline) return n;
    std::this_thread::sleep_for(20ms);
  }
}

// A fresh connection from 127.0.0.1, as a monitoring probe makes: its status (0 when none came)
// and how long it took.
std::pair<long, std::chrono::milliseconds> probe_health(const server_process& server) {
  http_client client;
  auto started = steady::now();
  try {
    return {client.get(server.url("/api/health")).status, since(started)};
  } catch (const std::exception&) {
    return {0, since(started)};
  }
}

TEST(ConnectionLimits, IdleSocketsFromOneAddressLeaveOthersAnswered) {
  constexpr int per_address = 20;
  constexpr int flood_size = 300;  // past the global cap below, so without the per-address cap nobody is served
  server_process server({{"--max-connections", "200", "--max-connections-per-address", std::to_string(per_address)}});
  auto flood = open_idle(server.port(), flooder, flood_size);

  auto [status, took] = probe_health(server);
  EXPECT_EQ(status, 200);
  EXPECT_LT(took, answered_within);

  // The flood's excess was turned away at once with a reason; its first connections stay open.
  EXPECT_EQ(turned_away(flood, flood_size - per_address, 3s), static_cast<std::size_t>(flood_size - per_address));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(turned_away(flood, 0, 0ms), static_cast<std::size_t>(flood_size - per_address));
  auto refused = std::ranges::find_if(flood, &raw_connection::readable_now);
  ASSERT_NE(refused, flood.end());
  auto answer = refused->read_until_closed(1s);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 503")) << answer;
  EXPECT_NE(answer.find(R"({"message":"Too many connections from your address)"), std::string::npos) << answer;

  raw_connection one_more(server.port(), flooder);
  one_more.send(health_request);
  EXPECT_TRUE(one_more.read_until_closed(2s).starts_with("HTTP/1.1 503"));

  // Places are given back as connections close: the address is served again.
  flood.clear();
  std::string served;
  for (auto deadline = steady::now() + 3s; !served.starts_with("HTTP/1.1 200") && steady::now() < deadline;) {
    raw_connection again(server.port(), flooder);
    again.send(health_request);
    served = again.read_answer(1s);
  }
  EXPECT_TRUE(served.starts_with("HTTP/1.1 200")) << served;
}

TEST(ConnectionLimits, AFloodThatKeepsComingDoesNotDelayOtherClients) {
  server_process server({{"--max-connections", "200", "--max-connections-per-address", "20"}});
  std::atomic<bool> done{false};
  std::atomic<int> opened{0};
  std::thread flood([&] {
    // A hundred fresh sockets every tenth of a second, each held for the rest of the test, as an
    // attacker holds them: twice the global cap before the first probe, and more while it runs.
    constexpr int burst = 100;
    constexpr std::size_t most_held = 4000;  // within this process's descriptor limit
    std::deque<raw_connection> held;
    while (!done) {
      for (int i = 0; i < burst; ++i) {
        held.emplace_back(server.port(), flooder);
        ++opened;
        if (held.size() > most_held) held.pop_front();
      }
      std::this_thread::sleep_for(100ms);
    }
  });
  while (opened < 400) std::this_thread::sleep_for(10ms);
  std::chrono::milliseconds slowest{0};
  for (int i = 0; i < 10; ++i) {
    auto [status, took] = probe_health(server);
    slowest = std::max(slowest, took);
    EXPECT_EQ(status, 200) << "probe " << i;
    if (status != 200) break;  // each further probe would only wait out the client's timeout again
    std::this_thread::sleep_for(100ms);
  }
  done = true;
  flood.join();
  EXPECT_LT(slowest, answered_within) << "while " << opened << " connections were opened";
}

// Behind a balancer every client arrives from the balancer's address: counting it as one client
// would shut them all out, so trusted proxies are left out of the per-address cap.
TEST(ConnectionLimits, TrustedProxiesAreNotCountedAsOneClient) {
  constexpr int per_address = 4;
  constexpr int opened = 10;
  server_process server({{"--max-connections-per-address", std::to_string(per_address), "--trust-proxy", balancer}});
  struct peer {
    const char* name;
    const char* source;
    int served;
  };
  const peer peers[] = {{"an ordinary address", flooder, per_address}, {"a trusted proxy", balancer, opened}};
  for (const auto& p : peers) {
    auto conns = open_idle(server.port(), p.source, opened);
    std::this_thread::sleep_for(300ms);
    int served = 0;
    for (auto& c : conns) {
      c.send(health_request);
      served += c.read_answer(2s).starts_with("HTTP/1.1 200") ? 1 : 0;
    }
    EXPECT_EQ(served, p.served) << p.name;
  }
}

// The header must arrive whole within its deadline from the connection's start; bytes trickled in
// do not move it, while an ordinary client that sends its header in pieces is served.
TEST(ConnectionLimits, AHeaderThatDoesNotArriveInTimeIsCutOff) {
  constexpr auto deadline = 2s;
  server_process server({{"--header-timeout", "2"}});
  enum class behaviour { silent, trickling, in_two_pieces };
  struct client_case {
    const char* name;
    behaviour does;
  };
  const client_case cases[] = {{"silent after connecting", behaviour::silent},
                               {"trickling a byte at a time", behaviour::trickling},
                               {"sending the header in two pieces", behaviour::in_two_pieces}};
  for (const auto& c : cases) {
    raw_connection conn(server.port());
    auto started = steady::now();
    std::string answer;
    switch (c.does) {
      case behaviour::silent:
        answer = conn.read_until_closed(10s);
        break;
      case behaviour::trickling:
        conn.send("GET /api/health HTTP/1.1\r\nHost: x\r\nX-Slow: ");
        while (!conn.closed() && since(started) < 10s && conn.send("a")) answer += conn.read_until_closed(100ms);
        break;
      case behaviour::in_two_pieces:
        conn.send("GET /api/health HTTP/1.1\r\nHost: x\r\n");
        std::this_thread::sleep_for(500ms);
        conn.send("Connection: close\r\n\r\n");
        answer = conn.read_until_closed(5s);
        break;
    }
    const auto took = since(started);
    if (c.does == behaviour::in_two_pieces) {
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << c.name << ": " << answer;
      continue;
    }
    EXPECT_TRUE(answer.empty()) << c.name << ": " << answer;
    EXPECT_GE(took, deadline - 500ms) << c.name;
    EXPECT_LT(took, deadline + 2s) << c.name;
  }
}

TEST(ConnectionLimits, AnIdleKeepAliveConnectionIsClosedAfterTheLimit) {
  constexpr auto limit = 1s;
  server_process server({{"--keep-alive-timeout", "1", "--header-timeout", "10"}});
  raw_connection conn(server.port());
  // Requests closer together than the limit keep the connection.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(conn.send(health_request));
    EXPECT_TRUE(conn.read_answer(3s).starts_with("HTTP/1.1 200")) << "request " << i;
    std::this_thread::sleep_for(limit / 2);
  }
  auto idle_since = steady::now() - limit / 2;
  EXPECT_EQ(conn.read_until_closed(8s), "");
  EXPECT_TRUE(conn.closed());
  EXPECT_GE(since(idle_since), limit - 300ms);
  EXPECT_LT(since(idle_since), limit + 2s);
}

}  // namespace
}  // namespace tavelo::testing
