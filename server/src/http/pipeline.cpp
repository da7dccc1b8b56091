#include "http/pipeline.hpp"

#include <chrono>
#include <exception>

#include <fmt/format.h>

#include "core/secrets.hpp"
#include "http/access_log.hpp"

namespace tavelo::http {
namespace {

constexpr std::string_view bearer_prefix = "Bearer ";

}  // namespace

pipeline::pipeline(store::database& db, router routes, cors_policy cors, authenticator auth,
                   std::optional<static_files> ui)
    : db_(db), routes_(std::move(routes)), cors_(std::move(cors)), auth_(std::move(auth)), ui_(std::move(ui)),
      id_prefix_(random_hex(4)) {}

response pipeline::handle(const request& req) {
  auto started = std::chrono::steady_clock::now();
  std::string id = fmt::format("{}-{}", id_prefix_, next_id_.fetch_add(1, std::memory_order_relaxed));

  response res;
  if (cors_.is_preflight(req)) {
    res = cors_.preflight(req);
  } else {
    res = dispatch(req);
    cors_.decorate(req, res);
  }
  res.headers.emplace_back("X-Request-Id", id);

  auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  log_access(id, req.method, req.path(), res.status, elapsed);
  return res;
}

response pipeline::dispatch(const request& req) {
  auto found = routes_.find(req.method, req.path());
  if (!found.fn) {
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

  context ctx{req, std::move(found.params), std::nullopt, &db_, std::nullopt};
  if (found.needs == access::signed_in) {
    std::string_view header = req.header("Authorization");
    if (!header.starts_with(bearer_prefix) || header.size() == bearer_prefix.size()) {
      return error_response(status::unauthorized, "Authentication required: send a bearer access token");
    }
    auto who = auth_(ctx, header.substr(bearer_prefix.size()));
    if (!who) return error_response(who.error());
    ctx.caller = *who;
  }
  try {
    return (*found.fn)(ctx);
  } catch (const std::exception& e) {
    // A handler bug must not take the connection down; the detail goes to the log, not the client.
    fmt::print(stderr, "error: handler for {} {} threw: {}\n", req.method, req.path(), e.what());
    return error_response(status::internal, "Internal server error");
  }
}

}  // namespace tavelo::http
