/*
 * Redeems a one-time ticket, then lets the producer registered for the ticket's kind make the file
 * and hands its body to the response as a stream. Redeeming comes first and commits on its own, so
 * the ticket stays spent even when no kind matches or the producer fails.
 */
#include "export/export_routes.hpp"

#include <fmt/format.h>

#include "requests/query_string.hpp"

namespace tavelo::exports {
namespace {

http::handler_result download(const clock& time, const std::vector<export_kind>& kinds, http::context& ctx) {
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  const std::string token = requests::query_param(ctx.req, "token").value_or("");
  auto ticket = redeem_export(**conn, ctx.param("ticketId"), token, time.now_ms());
  if (!ticket) return std::unexpected(ticket.error());
  for (const auto& k : kinds) {
    if (k.kind != ticket->kind) continue;
    auto file = k.produce(ctx, *ticket);
    if (!file) return std::unexpected(file.error());
    http::response res;
    res.content_type = "text/csv; charset=utf-8";
    res.headers.emplace_back("Content-Disposition", fmt::format("attachment; filename=\"{}\"", file->file_name));
    res.headers.emplace_back("Cache-Control", "no-store");
    res.stream = std::move(file->body);
    return res;
  }
  return fail(status::not_found, "No such export");
}

}  // namespace

void add_export_routes(http::router& routes, const clock& time, std::vector<export_kind> kinds) {
  // The route owns the kinds, moved into the lambda, but holds the clock by reference, so the
  // clock must outlive the router.
  routes.add_open("GET", "/api/exports/{ticketId}",
                  [&time, kinds = std::move(kinds)](http::context& ctx) { return download(time, kinds, ctx); });
}

}  // namespace tavelo::exports
