#include "http/server.hpp"

#include "http/access_log.hpp"
#include "http/arriving_body.hpp"
#include "http/connection_tally.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <boost/asio.hpp>
#include <boost/asio/experimental/as_tuple.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace tavelo::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// JSON bodies stay small; beyond this a client is confused or hostile.
constexpr std::uint64_t max_body_bytes = 1024 * 1024;
constexpr std::uint32_t max_header_bytes = 16 * 1024;
// Once a request's header is in, its body and our answer must move within these bounds (slow clients).
constexpr auto body_timeout = std::chrono::seconds(15);
constexpr auto write_timeout = std::chrono::seconds(15);
// After a failed accept (descriptors or memory exhausted), wait before trying again instead of
// spinning; the wait doubles up to the cap while the failures last.
constexpr auto accept_backoff_first = std::chrono::milliseconds(10);
constexpr auto accept_backoff_cap = std::chrono::milliseconds(1000);
// While the connection cap is reached, look again this often for a free place.
constexpr auto connection_cap_poll = std::chrono::milliseconds(10);
// Connections turned away at their address's cap are summed into one warning at most this often:
// a flood would otherwise write a log line per connection.
constexpr auto turned_away_report_every = std::chrono::seconds(60);
// A client turned away may try again soon: places free up as its other connections close.
constexpr int turned_away_retry_after_s = 1;
// What a keep-alive connection reads when its next request begins; the header parser reads on.
constexpr std::size_t first_read_bytes = 4 * 1024;
// On shutdown, requests in flight get this long to finish before the loop stops.
constexpr auto drain_limit = std::chrono::seconds(10);
// After refusing an oversized body, read and drop a little of it so the client sees our answer
// instead of a reset.
constexpr std::size_t drain_bytes_after_refusal = 4 * 1024 * 1024;
constexpr auto drain_time_after_refusal = std::chrono::seconds(2);
constexpr std::size_t drain_chunk_bytes = 64 * 1024;
// Beast spells HTTP versions as major * 10 + minor.
constexpr unsigned http_1_1 = 11;

using request_parser = bhttp::request_parser<arriving_body>;

// Requests refused before they reach the pipeline still get their access-log line.
void log_refusal(const request_parser& parser, status code) {
  // The request line is parsed before the fields, so it is known even when the header failed.
  std::string_view method = parser.get().method_string();
  std::string_view path = parser.get().target();
  path = path.substr(0, path.find('?'));
  log_access("-", method.empty() ? "-" : method, path.empty() ? "-" : path, static_cast<int>(code),
             std::chrono::microseconds(0));
}

// The answer to a connection past its address's cap, written without waiting: it fits in the send
// buffer of any fresh socket, and a client that reads nothing must not hold up the accepts.
template <class socket_type>
void turn_away(socket_type& socket) {
  static const std::string answer = [] {
    constexpr std::string_view body =
        R"({"message":"Too many connections from your address; close some and try again"})";
    return fmt::format(
        "HTTP/1.1 503 Service Unavailable\r\nServer: tavelo-server\r\nContent-Type: application/json\r\n"
        "Content-Length: {}\r\nRetry-After: {}\r\nConnection: close\r\n\r\n{}",
        body.size(), turned_away_retry_after_s, body);
  }();
  beast::error_code ignored;
  socket.non_blocking(true, ignored);
  socket.write_some(asio::buffer(answer), ignored);
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

// Whether a request's body may be larger than the JSON routes take, so that its route and bearer
// token are checked before any of it is read.
bool may_carry_large_body(const request_parser& parser, std::uint64_t route_limit) {
  if (route_limit <= max_body_bytes) return false;
  return parser.chunked() || parser.content_length().value_or(0) > max_body_bytes;
}

request head_of(const bhttp::request<arriving_body>& msg, const std::string& client_address) {
  request req;
  req.method = std::string(msg.method_string());
  req.target = std::string(msg.target());
  req.client_address = client_address;
  req.headers.reserve(8);
  for (const auto& field : msg) req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  return req;
}

// A live connection as the shutdown sees it; touched only on the connection's strand.
struct connection_entry {
  beast::tcp_stream* stream = nullptr;
  bool busy = false;
};

}  // namespace

struct server::impl {
  // Before the event loop, so that it outlives the sessions that the loop's end destroys unfinished.
  std::unique_ptr<connection_tally> per_address;
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::unique_ptr<asio::thread_pool> workers;
  pipeline* app = nullptr;
  unsigned threads = 1;
  std::size_t max_connections = 1;
  trusted_proxies proxies;
  std::chrono::seconds header_timeout{1};
  std::chrono::seconds keep_alive_timeout{1};
  std::size_t turned_away = 0;  // since the last warning; touched by the accept loop only
  std::chrono::steady_clock::time_point turned_away_reported{};
  std::vector<large_body_route> large_bodies;
  std::uint64_t largest_body = max_body_bytes;
  std::atomic<std::size_t> connections{0};
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::set<std::shared_ptr<connection_entry>> live;

  asio::awaitable<void> accept_loop();
  void note_turned_away(const std::string& peer);
  asio::awaitable<response> handle_on_worker(request req);
  asio::awaitable<std::optional<response>> answer_before_body_on_worker(request head);
  asio::awaitable<result<std::optional<std::string>>> next_piece_on_worker(body_stream& body);
  asio::awaitable<bool> send_streamed(beast::tcp_stream& stream, response res, unsigned version, bool keep_alive);
  asio::awaitable<void> session(tcp::socket socket, connection_tally::place place, std::string client_address);
  asio::awaitable<beast::error_code> read_header(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                                 request_parser& parser, bool first);
  asio::awaitable<void> shutdown();
  asio::awaitable<void> refuse(beast::tcp_stream& stream, response res);
  asio::awaitable<void> refuse(beast::tcp_stream& stream, status code, std::string_view message);
  bhttp::response<bhttp::string_body> to_beast(response res, unsigned version, bool keep_alive);
  void forget(const std::shared_ptr<connection_entry>& entry);
  std::uint64_t body_limit_for(std::string_view method, std::string_view target) const;
};

std::uint64_t server::impl::body_limit_for(std::string_view method, std::string_view target) const {
  for (const auto& route : large_bodies) {
    if (method == route.method && target.starts_with(route.path_prefix)) return route.max_bytes;
  }
  return max_body_bytes;
}

asio::awaitable<void> server::impl::accept_loop() {
  asio::steady_timer pause(ioc);
  auto backoff = accept_backoff_first;
  for (;;) {
    if (connections.load() >= max_connections) {
      // At the cap, new clients wait in the kernel's backlog instead of taking descriptors.
      pause.expires_after(connection_cap_poll);
      co_await pause.async_wait(use_tuple);
      if (stopping) co_return;
      continue;
    }
    auto [ec, socket] = co_await acceptor.async_accept(asio::make_strand(ioc), use_tuple);
    if (ec) {
      if (ec == asio::error::operation_aborted || stopping) co_return;
      // Out of descriptors and the like: keep serving the connections we have, and try again later.
      fmt::print(stderr, "warning: accept failed: {}; retrying in {} ms\n", ec.message(), backoff.count());
      pause.expires_after(backoff);
      co_await pause.async_wait(use_tuple);
      backoff = std::min(backoff * 2, std::chrono::duration_cast<std::chrono::milliseconds>(accept_backoff_cap));
      continue;
    }
    backoff = accept_backoff_first;
    beast::error_code peer_ec;
    auto endpoint = socket.remote_endpoint(peer_ec);
    if (peer_ec) continue;  // gone already; closing the socket is all there is to do
    std::string peer = endpoint.address().to_string();
    // A trusted proxy carries many clients over its connections, so counting it as one would shut
    // them all out; it is left to the proxy to limit its clients, and the global cap still holds.
    connection_tally::place place;
    if (!proxies.trusts(peer) && !per_address->try_take(address_bucket(peer), place)) {
      turn_away(socket);
      note_turned_away(peer);
      continue;
    }
    auto executor = socket.get_executor();
    asio::co_spawn(executor, session(std::move(socket), std::move(place), std::move(peer)), asio::detached);
  }
}

void server::impl::note_turned_away(const std::string& peer) {
  ++turned_away;
  const auto now = std::chrono::steady_clock::now();
  if (now - turned_away_reported < turned_away_report_every) return;
  fmt::print(stderr, "warning: turned away {} connection(s) from addresses at their cap (latest {})\n", turned_away,
             peer);
  turned_away = 0;
  turned_away_reported = now;
}

asio::awaitable<response> server::impl::handle_on_worker(request req) {
  auto [thrown, res] = co_await asio::co_spawn(
      workers->get_executor(), [this, &req]() -> asio::awaitable<response> { co_return app->handle(std::move(req)); },
      use_tuple);
  if (thrown) co_return error_response(status::internal, "Internal server error");
  co_return std::move(res);
}

asio::awaitable<std::optional<response>> server::impl::answer_before_body_on_worker(request head) {
  auto [thrown, res] = co_await asio::co_spawn(
      workers->get_executor(),
      [this, &head]() -> asio::awaitable<std::optional<response>> {
        co_return app->answer_before_body(std::move(head));
      },
      use_tuple);
  if (thrown) co_return error_response(status::internal, "Internal server error");
  co_return std::move(res);
}

asio::awaitable<result<std::optional<std::string>>> server::impl::next_piece_on_worker(body_stream& body) {
  auto [thrown, piece] = co_await asio::co_spawn(
      workers->get_executor(),
      [&body]() -> asio::awaitable<result<std::optional<std::string>>> { co_return body.next(); }, use_tuple);
  if (thrown) co_return fail(status::internal, "The streamed body failed");
  co_return std::move(piece);
}

// A streamed body goes out chunked (HTTP/1.1) or, for an HTTP/1.0 client, as bytes up to the
// close. True when the whole body went out and the connection may serve another request.
asio::awaitable<bool> server::impl::send_streamed(beast::tcp_stream& stream, response res, unsigned version,
                                                  bool keep_alive) {
  const bool chunked = version >= http_1_1;
  bhttp::response<bhttp::empty_body> head{static_cast<bhttp::status>(res.status), version};
  head.set(bhttp::field::server, "tavelo-server");
  if (!res.content_type.empty()) head.set(bhttp::field::content_type, res.content_type);
  for (auto& [name, value] : res.headers) head.insert(name, value);
  head.keep_alive(keep_alive && chunked);
  if (chunked) head.chunked(true);
  bhttp::response_serializer<bhttp::empty_body> serializer{head};
  stream.expires_after(write_timeout);
  if (auto [ec, n] = co_await bhttp::async_write_header(stream, serializer, use_tuple); ec) co_return false;
  while (true) {
    auto piece = co_await next_piece_on_worker(*res.stream);
    if (!piece) {
      log_access("-", "-", "(streamed body)", static_cast<int>(piece.error().code), std::chrono::microseconds(0),
                 describe(piece.error()));
      co_return false;
    }
    if (!*piece) break;
    if ((*piece)->empty()) continue;
    stream.expires_after(write_timeout);
    auto [ec, n] = chunked ? co_await asio::async_write(stream, bhttp::make_chunk(asio::buffer(**piece)), use_tuple)
                           : co_await asio::async_write(stream, asio::buffer(**piece), use_tuple);
    if (ec) co_return false;
  }
  if (!chunked) co_return false;
  stream.expires_after(write_timeout);
  auto [ec, n] = co_await asio::async_write(stream, bhttp::make_chunk_last(), use_tuple);
  co_return !ec && keep_alive;
}

bhttp::response<bhttp::string_body> server::impl::to_beast(response res, unsigned version, bool keep_alive) {
  bhttp::response<bhttp::string_body> out{static_cast<bhttp::status>(res.status), version};
  out.set(bhttp::field::server, "tavelo-server");
  if (!res.content_type.empty()) out.set(bhttp::field::content_type, res.content_type);
  for (auto& [name, value] : res.headers) out.insert(name, value);
  out.body() = std::move(res.body);
  out.keep_alive(keep_alive);
  out.prepare_payload();
  return out;
}

asio::awaitable<void> server::impl::refuse(beast::tcp_stream& stream, status code, std::string_view message) {
  co_await refuse(stream, error_response(code, std::string(message)));
}

// Answers and closes a connection whose request body is not read.
asio::awaitable<void> server::impl::refuse(beast::tcp_stream& stream, response res) {
  // A request refused before it was understood gets the oldest answer every client reads.
  auto out = to_beast(std::move(res), http_1_1, false);
  stream.expires_after(write_timeout);
  co_await bhttp::async_write(stream, out, use_tuple);
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream.expires_after(drain_time_after_refusal);
  std::vector<char> sink(drain_chunk_bytes);
  for (std::size_t drained = 0; drained < drain_bytes_after_refusal;) {
    auto [ec, n] = co_await stream.async_read_some(asio::buffer(sink), use_tuple);
    if (ec) break;
    drained += n;
  }
}

void server::impl::forget(const std::shared_ptr<connection_entry>& entry) {
  {
    std::lock_guard lock(mutex);
    live.erase(entry);
  }
  // Only after leaving the set: the shutdown reads the stream of listed entries under the lock.
  entry->stream = nullptr;
}

asio::awaitable<beast::error_code> server::impl::read_header(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                                             request_parser& parser, bool first) {
  if (!first && buffer.size() == 0) {
    // Between requests a keep-alive connection may sit idle up to its limit.
    stream.expires_after(keep_alive_timeout);
    auto [idle_ec, n] = co_await stream.async_read_some(buffer.prepare(first_read_bytes), use_tuple);
    if (idle_ec) co_return idle_ec;
    buffer.commit(n);
  }
  // From the accept, or from the first byte of a later request, the whole header has one deadline
  // that further bytes do not move: a client trickling a byte at a time would otherwise keep its
  // connection for as long as it likes.
  stream.expires_after(header_timeout);
  auto [header_ec, header_bytes] = co_await bhttp::async_read_header(stream, buffer, parser, use_tuple);
  co_return header_ec;
}

// `place` is the connection's share of its address's cap, held until the session ends.
asio::awaitable<void> server::impl::session(tcp::socket socket, [[maybe_unused]] connection_tally::place place,
                                            std::string client_address) {
  beast::error_code ec;
  socket.set_option(tcp::no_delay(true), ec);

  beast::tcp_stream stream(std::move(socket));
  ++connections;
  struct count_guard {
    std::atomic<std::size_t>& n;
    ~count_guard() { --n; }
  } counted{connections};
  auto entry = std::make_shared<connection_entry>();
  entry->stream = &stream;
  {
    std::lock_guard lock(mutex);
    if (stopping) co_return;
    live.insert(entry);
  }

  beast::flat_buffer buffer;
  for (bool first = true;; first = false) {
    request_parser parser;
    // The header decides which limit applies; until it is read, the largest any route takes.
    parser.body_limit(largest_body);
    parser.header_limit(max_header_bytes);

    auto header_ec = co_await read_header(stream, buffer, parser, first);
    entry->busy = true;
    // The request line is known even when the declared length already failed the largest limit.
    const std::uint64_t body_limit = body_limit_for(parser.get().method_string(), parser.get().target());
    if (!header_ec) {
      if (parser.content_length() && *parser.content_length() > body_limit) header_ec = bhttp::error::body_limit;
      parser.body_limit(body_limit);
    }
    if (!header_ec && !parser.get()[bhttp::field::transfer_encoding].empty() && !parser.chunked()) {
      // Without chunked as the last coding the body's end cannot be known (RFC 9112 6.3): a
      // request smuggled behind it would be read as a second request.
      log_refusal(parser, status::bad_request);
      co_await refuse(stream, status::bad_request, "Transfer-Encoding must end with chunked");
      break;
    }
    request req;
    if (!header_ec) req = head_of(parser.get(), client_address);
    if (!header_ec && may_carry_large_body(parser, body_limit)) {
      // Only a caller the route accepts may make us read (and hold) megabytes.
      if (auto early = co_await answer_before_body_on_worker(req)) {
        co_await refuse(stream, std::move(*early));
        break;
      }
    }
    if (!header_ec && beast::iequals(parser.get()[bhttp::field::expect], "100-continue")) {
      // Clients that ask first (curl does for large bodies) would otherwise wait a second.
      bhttp::response<bhttp::empty_body> go_on{bhttp::status::continue_, parser.get().version()};
      stream.expires_after(write_timeout);
      auto [continue_ec, continue_bytes] = co_await bhttp::async_write(stream, go_on, use_tuple);
      header_ec = continue_ec;
    }
    if (!header_ec) {
      stream.expires_after(body_timeout);
      auto [body_ec, body_bytes] = co_await bhttp::async_read(stream, buffer, parser, use_tuple);
      header_ec = body_ec;
    }
    if (header_ec == bhttp::error::body_limit) {
      log_refusal(parser, status::payload_too_large);
      co_await refuse(stream, status::payload_too_large, fmt::format("Request body exceeds {} bytes", body_limit));
      break;
    }
    if (header_ec == bhttp::error::header_limit) {
      log_refusal(parser, status::header_fields_too_large);
      co_await refuse(stream, status::header_fields_too_large, "Request headers are too large");
      break;
    }
    if (header_ec) {
      // Closed, timed out or cancelled by shutdown: nothing to answer. Garbage gets a 400.
      bool garbage = header_ec.category() == bhttp::make_error_code(bhttp::error::end_of_stream).category() &&
                     header_ec != bhttp::error::end_of_stream && header_ec != bhttp::error::partial_message;
      if (garbage) co_await refuse(stream, status::bad_request, "Malformed HTTP request");
      break;
    }

    auto& msg = parser.get();
    req.body = std::move(msg.body());
    bool keep_alive = msg.keep_alive() && !stopping;

    auto answer = co_await handle_on_worker(std::move(req));
    if (answer.stream) {
      const bool reusable = co_await send_streamed(stream, std::move(answer), msg.version(), keep_alive);
      entry->busy = false;
      if (!reusable || stopping) break;
      continue;
    }
    auto out = to_beast(std::move(answer), msg.version(), keep_alive);
    stream.expires_after(write_timeout);
    auto [write_ec, written] = co_await bhttp::async_write(stream, out, use_tuple);
    entry->busy = false;
    if (write_ec || !keep_alive || stopping) break;
  }
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  forget(entry);
}

asio::awaitable<void> server::impl::shutdown() {
  stopping = true;
  beast::error_code ec;
  acceptor.close(ec);
  {
    std::lock_guard lock(mutex);
    for (const auto& entry : live) {
      // Idle connections are closed now; busy ones close after answering.
      asio::post(entry->stream->get_executor(), [entry] {
        if (entry->stream && !entry->busy) entry->stream->socket().cancel();
      });
    }
  }
  asio::steady_timer timer(ioc);
  auto deadline = std::chrono::steady_clock::now() + drain_limit;
  constexpr auto poll = std::chrono::milliseconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(mutex);
      if (live.empty()) break;
    }
    timer.expires_after(poll);
    co_await timer.async_wait(use_tuple);
  }
  ioc.stop();
}

server::server(std::unique_ptr<impl> state) : impl_(std::move(state)) {}
server::~server() = default;

result<std::unique_ptr<server>> server::create(const server_settings& settings, pipeline& app) {
  auto state = std::make_unique<impl>();
  state->app = &app;
  state->threads = std::max(1u, settings.threads);
  state->workers = std::make_unique<asio::thread_pool>(std::max(1u, settings.workers));
  state->max_connections = std::max<std::size_t>(1, settings.max_connections);
  state->per_address = std::make_unique<connection_tally>(settings.max_connections_per_address);
  state->proxies = settings.proxies;
  state->header_timeout = settings.header_timeout;
  state->keep_alive_timeout = settings.keep_alive_timeout;
  state->large_bodies = settings.large_bodies;
  for (const auto& route : settings.large_bodies) state->largest_body = std::max(state->largest_body, route.max_bytes);
  beast::error_code ec;
  auto address = asio::ip::make_address(settings.host, ec);
  if (ec) return fail(status::internal, fmt::format("invalid listen host '{}': {}", settings.host, ec.message()));
  tcp::endpoint endpoint(address, settings.port);
  auto& acceptor = state->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    return fail(status::internal,
                fmt::format("cannot listen on {}:{}: {}", settings.host, settings.port, ec.message()));
  }
  return std::unique_ptr<server>(new server(std::move(state)));
}

unsigned short server::port() const { return impl_->acceptor.local_endpoint().port(); }

void server::run() {
  auto& state = *impl_;
  asio::signal_set signals(state.ioc, SIGINT, SIGTERM);
  signals.async_wait([&state](const beast::error_code& ec, int) {
    if (!ec) asio::co_spawn(state.ioc, state.shutdown(), asio::detached);
  });
  asio::co_spawn(state.ioc, state.accept_loop(), asio::detached);

  std::vector<std::jthread> network_threads;
  for (unsigned i = 1; i < state.threads; ++i) network_threads.emplace_back([&state] { state.ioc.run(); });
  state.ioc.run();
  for (auto& t : network_threads) t.join();
  state.workers->join();
}

}  // namespace tavelo::http
