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

pipeline::pipeline(store::database& db, router routes, cors_policy cors, authenticator auth,
                   std::optional<static_files> ui, trusted_proxies proxies)
    : db_(db),
      routes_(std::move(routes)),
      cors_(std::move(cors)),
      auth_(std::move(auth)),
      ui_(std::move(ui)),
      proxies_(std::move(proxies)),
      id_prefix_(random_hex(4)) {}

response pipeline::handle(request req) {
  if (!proxies_.empty()) {
    std::string forwarded;
    for (const auto& [name, value] : req.headers) {
      if (name.size() != forwarded_for_header.size() || !http::iequals(name, forwarded_for_header)) continue;
      if (!forwarded.empty()) forwarded += ',';
      forwarded += value;
    }
    req.client_address = proxies_.client_of(req.client_address, forwarded);
  }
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
  log_access(id, req.method, req.path(), res.status, elapsed, res.log_detail);
  return res;
}

response pipeline::dispatch(const request& req) {
  auto found = routes_.find(req.method, req.path());
  if (!found.found) {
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
  handler_result answer = [&]() -> handler_result {
    try {
      if (route.needs == access::open) return route.open(ctx);
      std::string_view header = req.header("Authorization");
      if (!header.starts_with(bearer_prefix) || header.size() == bearer_prefix.size()) {
        return fail(status::unauthorized, "Authentication required: send a bearer access token");
      }
      auto who = auth_(ctx, header.substr(bearer_prefix.size()));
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
