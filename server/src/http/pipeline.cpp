/*
 * Takes a request from its head to a logged response. answer_before_body can end it on the head
 * alone; otherwise handle runs the route. Both resolve the client address first and end in finish,
 * which assigns the id and writes the log line, so headers that depend on the origin are added
 * before it. dispatch turns route misses, handler errors and exceptions into ordinary responses.
 */
#include "http/pipeline.hpp"

#include <chrono>
#include <exception>

#include <fmt/format.h>

#include "core/secrets.hpp"
#include "http/access_log.hpp"

namespace tavelo::http {
namespace {

constexpr std::string_view bearer_prefix = "Bearer ";
constexpr std::string_view forwarded_for_header = "X-Forwarded-For";

}  // namespace

// The id counter belongs to this object, so the random prefix is what tells its request ids from
// those of another run.
pipeline::pipeline(store::database& db, router routes, cors_policy cors, authenticator auth,
                   std::optional<static_files> ui, trusted_proxies proxies)
    : db_(db),
      routes_(std::move(routes)),
      cors_(std::move(cors)),
      auth_(std::move(auth)),
      ui_(std::move(ui)),
      proxies_(std::move(proxies)),
      id_prefix_(random_hex(4)) {}

void pipeline::find_client(request& req) const {
  if (proxies_.empty()) return;
  std::string forwarded;
  for (const auto& [name, value] : req.headers) {
    if (name.size() != forwarded_for_header.size() || !http::iequals(name, forwarded_for_header)) continue;
    // Values are joined in header order, which keeps the nearest hop right-most, where client_of
    // starts.
    if (!forwarded.empty()) forwarded += ',';
    forwarded += value;
  }
  req.client_address = proxies_.client_of(req.client_address, forwarded);
}

response pipeline::handle(request req) {
  // This overwrites client_address in the local copy, so each entry point must be given the
  // connection's own peer address, not an already resolved one.
  find_client(req);
  auto started = std::chrono::steady_clock::now();
  // Answered before routing, so a preflight needs neither a matching route nor a token.
  if (cors_.is_preflight(req)) return finish(req, cors_.preflight(req), started);
  auto res = dispatch(req);
  // Error answers are decorated as well; without that a page on an allowed origin could not read
  // them.
  cors_.decorate(req, res);
  return finish(req, std::move(res), started);
}

std::optional<response> pipeline::answer_before_body(request head) {
  find_client(head);
  auto started = std::chrono::steady_clock::now();
  auto found = routes_.find(head.method, head.path());
  if (!found.found) {
    // dispatch repeats the lookup and picks between 405, a UI file and 404, so a miss gets the
    // same answer here as in handle.
    auto res = dispatch(head);
    cors_.decorate(head, res);
    return finish(head, std::move(res), started);
  }
  const auto& route = *found.found;
  // An open route without a before_body hook has nothing to decide from the head alone.
  if (route.needs == access::open && !route.before_body) return std::nullopt;
  // The handler checks again with its body; this check only keeps the body of anybody without the
  // right to send one from being read at all.
  context ctx{head, std::move(found.params), &db_, std::nullopt};
  std::optional<error> refusal;
  if (route.needs == access::open) {
    if (auto allowed = route.before_body(ctx); !allowed) refusal = allowed.error();
  } else if (auto who = check_bearer(ctx); !who) {
    refusal = who.error();
  }
  // ctx ends with this function, so a connection borrowed for the check is not held while the body
  // arrives.
  if (!refusal) return std::nullopt;
  auto res = error_response(*refusal);
  cors_.decorate(head, res);
  return finish(head, std::move(res), started);
}

response pipeline::finish(const request& req, response res, std::chrono::steady_clock::time_point started) {
  // Relaxed order is enough: the numbers only have to differ, and no other data depends on them.
  std::string id = fmt::format("{}-{}", id_prefix_, next_id_.fetch_add(1, std::memory_order_relaxed));
  res.headers.emplace_back("X-Request-Id", id);
  auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  log_access(id, req.method, req.path(), res.status, elapsed, res.log_detail);
  return res;
}

result<principal> pipeline::check_bearer(context& ctx) const {
  std::string_view header = ctx.req.header("Authorization");
  // The size test refuses a header that holds the prefix and no token.
  if (!header.starts_with(bearer_prefix) || header.size() == bearer_prefix.size()) {
    return fail(status::unauthorized, "Authentication required: send a bearer access token");
  }
  return auth_(ctx, header.substr(bearer_prefix.size()));
}

response pipeline::dispatch(const request& req) {
  auto found = routes_.find(req.method, req.path());
  if (!found.found) {
    // Tested before the UI, so a path that has a route under another method gets a 405 and is
    // never looked up as a static file.
    if (!found.allowed_methods.empty()) {
      auto res = error_response(status::method_not_allowed,
                                fmt::format("Method {} is not allowed on {}", req.method, req.path()));
      res.headers.emplace_back("Allow", found.allowed_methods);
      return res;
    }
    if (ui_) {
      if (auto file = ui_->serve(req)) return std::move(*file);
    }
    return error_response(status::not_found, fmt::format("No route for {} {}", req.method, req.path()));
  }

  const auto& route = *found.found;
  context ctx{req, std::move(found.params), &db_, std::nullopt};
  // The try also covers the bearer check. A response's stream is read after dispatch has returned,
  // so exceptions from its next are not caught here.
  handler_result answer = [&]() -> handler_result {
    try {
      if (route.needs == access::open) return route.open(ctx);
      auto who = check_bearer(ctx);
      if (!who) return std::unexpected(who.error());
      return route.signed_in(ctx, *who);
    } catch (const std::exception& e) {
      // A handler bug must not take the connection down; the detail goes to the log, not the client.
      return std::unexpected(hidden_error(status::internal, fmt::format("handler threw: {}", e.what())));
    }
  }();
  if (!answer) return error_response(answer.error());
  return std::move(*answer);
}

}  // namespace tavelo::http
