/*
 * Serves the signed-in user's notification inbox over HTTP. Each handler checks its parameters, if
 * it has any, before it asks for a connection, so a bad request does not take one. The user id
 * comes from the signed-in caller and never from the request, which is what keeps users to their
 * own rows. Errors from the layers below are passed on unchanged.
 */
#include "notifications/notification_routes.hpp"

#include "notifications/inbox.hpp"
#include "requests/query_string.hpp"

namespace tavelo::notifications {
namespace {

// The interface asks for 20; an absent limit gets the same.
constexpr std::int64_t default_page_size = 20;

http::handler_result list(http::context& ctx, const http::principal& caller) {
  // list_page does not check its numbers, so the bounds are set here: pages 1 to 100 and limits 1
  // to 50 keep the offset between 0 and 4950.
  auto page = requests::query_integer(ctx.req, "page", 1, 1, max_page);
  if (!page) return std::unexpected(page.error());
  auto limit = requests::query_integer(ctx.req, "limit", default_page_size, 1, max_page_size);
  if (!limit) return std::unexpected(limit.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto items = list_page(**conn, caller.user_id, *page, *limit);
  if (!items) return std::unexpected(items.error());
  return http::json_response(200, *items);
}

http::handler_result count(http::context& ctx, const http::principal& caller) {
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto unread = unread_count(**conn, caller.user_id);
  if (!unread) return std::unexpected(unread.error());
  return http::json_response(200, {{"count", *unread}});
}

http::handler_result read_one(http::context& ctx, const http::principal& caller) {
  auto id = requests::path_id(ctx.param("notificationId"), "Notification");
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto changed = mark_read(**conn, caller.user_id, *id);
  if (!changed) return std::unexpected(changed.error());
  // The answer is the same whether the notification was unread or already read, so a client can
  // repeat the request.
  return http::json_response(200, {{"id", *id}, {"read", true}});
}

http::handler_result read_all(http::context& ctx, const http::principal& caller) {
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto marked = mark_all_read(**conn, caller.user_id);
  if (!marked) return std::unexpected(marked.error());
  return http::json_response(200, {{"marked", *marked}});
}

}  // namespace

void add_notification_routes(http::router& routes) {
  routes.add_signed_in("GET", "/api/notifications", list);
  routes.add_signed_in("GET", "/api/notifications/unread-count", count);
  routes.add_signed_in("PATCH", "/api/notifications/{notificationId}/read", read_one);
  routes.add_signed_in("POST", "/api/notifications/read-all", read_all);
}

}  // namespace tavelo::notifications
