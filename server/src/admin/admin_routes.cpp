/*
 * Registers the administration console's HTTP routes and maps requests onto the functions that
 * read statistics, page through records and change users or content. Each handler is wrapped in a
 * role check, then reads its query, body or path values, and asks for the request's connection
 * once those are accepted. Reads go out through answer as JSON; changes go through change_route,
 * which supplies the connection and path id, and end in done with a short message. Errors travel
 * back unchanged as unexpected results, so the first step that fails decides the reply.
 */
#include "admin/admin_routes.hpp"

#include "admin/admin_access.hpp"
#include "admin/audit_log.hpp"
#include "admin/content_moderation.hpp"
#include "admin/platform_stats.hpp"
#include "admin/user_moderation.hpp"
#include "http/json_fields.hpp"
#include "requests/query_string.hpp"

namespace tavelo::admin {
namespace {

// Used for the paged lists and for the activity feed when the request gives no limit.
constexpr std::int64_t default_page_size = 20;
// Pages are read by offset; past this the console is the wrong tool (use the search).
constexpr std::int64_t max_page = 10'000;
// Together with max_page this bounds the offset: (10,000 - 1) * 100 = 999,900 rows, far from
// overflowing 64 bits.
constexpr std::int64_t max_page_size = 100;
constexpr std::int64_t max_activity = 100;
// Compared with std::string::size, so it counts bytes: 50 two-byte UTF-8 letters already fill it.
constexpr std::size_t max_search_chars = 100;

using admin_handler = std::function<http::handler_result(http::context&, const http::principal&)>;

// Every console route checks the role first, before reading anything else of the request.
void add(http::router& routes, std::string method, std::string pattern, admin_handler fn) {
  // The wrapper owns the handler by move, because it is called long after this function has
  // returned.
  routes.add_signed_in(std::move(method), std::move(pattern),
                       [fn = std::move(fn)](http::context& ctx, const http::principal& caller) -> http::handler_result {
                         // On refusal fn is not called, so a caller without the role gets the same
                         // 403 whether or not the body or id is valid. This reads the account that
                         // came with the caller and takes no lock; lock_admin is the counterpart
                         // for use inside a write transaction.
                         if (auto allowed = require_admin(caller); !allowed) return std::unexpected(allowed.error());
                         return fn(ctx, caller);
                       });
}

struct paging {
  std::int64_t page;
  std::int64_t limit;
};
// Page is checked before limit, and the first error is returned. The lower bound of 1 matters to
// the readers, which compute (page - 1) * limit: page=3 with limit=50 skips 100 rows, while page 0
// would give a negative offset.
result<paging> read_paging(const http::request& req) {
  auto page = requests::query_integer(req, "page", 1, 1, max_page);
  if (!page) return std::unexpected(page.error());
  auto limit = requests::query_integer(req, "limit", default_page_size, 1, max_page_size);
  if (!limit) return std::unexpected(limit.error());
  return paging{*page, *limit};
}

http::handler_result answer(result<nlohmann::json> body) {
  if (!body) return std::unexpected(body.error());
  return http::json_response(200, *body);
}

http::handler_result done(result<void> outcome, std::string_view message) {
  if (!outcome) return std::unexpected(outcome.error());
  return http::json_response(200, {{"message", message}});
}

// There is no coercion: a missing field, null, 1 or the string "true" all get a 400. The type test
// must come before get<bool>, which throws on a value of another type.
result<bool> boolean_field(const http::request& req, std::string_view field) {
  auto body = http::parse_json_object(req);
  if (!body) return std::unexpected(body.error());
  auto it = body->find(field);
  if (it == body->end() || !it->is_boolean()) {
    return fail(status::bad_request, "Field '" + std::string(field) + "' must be true or false");
  }
  return it->get<bool>();
}

// Which words are allowed is left to the caller: the status route compares against its own list,
// the role route passes the text on to set_user_role.
result<std::string> string_field(const http::request& req, std::string_view field) {
  auto body = http::parse_json_object(req);
  if (!body) return std::unexpected(body.error());
  return http::required_string(*body, field);
}

// Changes run on the request's connection; the id comes from the path.
using change = std::function<result<void>(store::connection&, std::int64_t id)>;
// Runs fn before returning and keeps no copy of it, which is why callers may pass lambdas that
// capture their locals by reference. Storing or deferring fn would leave those references
// dangling.
http::handler_result change_route(http::context& ctx, std::string_view what, const change& fn,
                                  std::string_view message) {
  // The id is parsed before a connection is asked for, so a malformed path is refused without one.
  auto id = requests::path_id(ctx.param("id"), what);
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  return done(fn(**conn, *id), message);
}

void add_overview_routes(http::router& routes, const clock& time) {
  add(routes, "GET", "/api/admin/stats", [&time](http::context& ctx, const http::principal&) {
    auto conn = ctx.connection();
    // The lambda has no declared return type, so each return must have the same type. A bare
    // std::unexpected here would clash with what answer returns and not compile, hence the
    // explicit handler_result.
    if (!conn) return http::handler_result(std::unexpected(conn.error()));
    return answer(platform_stats(**conn, time.now_ms()));
  });
  add(routes, "GET", "/api/admin/activity", [](http::context& ctx, const http::principal&) {
    // The feed has a limit but no page: 20 entries unless asked otherwise, with 100 as the upper
    // bound.
    auto limit = requests::query_integer(ctx.req, "limit", default_page_size, 1, max_activity);
    if (!limit) return http::handler_result(std::unexpected(limit.error()));
    auto conn = ctx.connection();
    if (!conn) return http::handler_result(std::unexpected(conn.error()));
    return answer(recent_activity(**conn, *limit));
  });
  add(routes, "GET", "/api/admin/audit", [](http::context& ctx, const http::principal&) {
    auto paged = read_paging(ctx.req);
    if (!paged) return http::handler_result(std::unexpected(paged.error()));
    auto conn = ctx.connection();
    if (!conn) return http::handler_result(std::unexpected(conn.error()));
    return answer(audit_page(**conn, paged->page, paged->limit));
  });
}

void add_user_routes(http::router& routes, const clock& time) {
  add(routes, "GET", "/api/admin/users", [](http::context& ctx, const http::principal&) {
    auto paged = read_paging(ctx.req);
    if (!paged) return http::handler_result(std::unexpected(paged.error()));
    std::string search = requests::query_param(ctx.req, "search").value_or("");
    // Exactly 100 bytes still pass; 101 are refused before the database is touched.
    if (search.size() > max_search_chars) return http::handler_result(fail(status::bad_request, "Search is too long"));
    auto conn = ctx.connection();
    if (!conn) return http::handler_result(std::unexpected(conn.error()));
    return answer(user_page(**conn, {paged->page, paged->limit, std::move(search)}));
  });
  add(routes, "PATCH", "/api/admin/users/{id}/status", [&time](http::context& ctx, const http::principal& caller) {
    auto wanted = string_field(ctx.req, "status");
    if (!wanted) return http::handler_result(std::unexpected(wanted.error()));
    // The comparison is exact, so "Active" is refused. So is "deleted", which is set through the
    // DELETE route below.
    if (*wanted != "active" && *wanted != "blocked") {
      return http::handler_result(fail(status::bad_request, "Field 'status' must be \"active\" or \"blocked\""));
    }
    // The body was read first, so a request with both a bad status and a bad id is answered for
    // the status.
    return change_route(
        ctx, "User",
        [&](store::connection& conn, std::int64_t id) {
          return set_user_status(conn, caller.user_id, id, *wanted, time.now_ms());
        },
        "Status updated");
  });
  add(routes, "PATCH", "/api/admin/users/{id}/verified", [&time](http::context& ctx, const http::principal& caller) {
    auto verified = boolean_field(ctx.req, "verified");
    if (!verified) return http::handler_result(std::unexpected(verified.error()));
    return change_route(
        ctx, "User",
        [&](store::connection& conn, std::int64_t id) {
          return set_user_verified(conn, caller.user_id, id, *verified, time.now_ms());
        },
        "Verification updated");
  });
  add(routes, "PATCH", "/api/admin/users/{id}/role", [&time](http::context& ctx, const http::principal& caller) {
    auto role = string_field(ctx.req, "role");
    if (!role) return http::handler_result(std::unexpected(role.error()));
    return change_route(
        ctx, "User",
        [&](store::connection& conn, std::int64_t id) {
          // The caller's own id goes along as the actor, next to the id of the user being changed.
          return set_user_role(conn, caller.user_id, id, *role, time.now_ms());
        },
        "Role updated");
  });
  // A deleted account keeps its rows (orders, messages, the audit trail) and is closed like a
  // blocked one; setting it active again brings it back.
  add(routes, "DELETE", "/api/admin/users/{id}", [&time](http::context& ctx, const http::principal& caller) {
    return change_route(
        ctx, "User",
        [&](store::connection& conn, std::int64_t id) {
          return set_user_status(conn, caller.user_id, id, "deleted", time.now_ms());
        },
        "User deleted");
  });
}

void add_content_routes(http::router& routes, const clock& time) {
  add(routes, "GET", "/api/admin/events", [](http::context& ctx, const http::principal&) {
    auto paged = read_paging(ctx.req);
    if (!paged) return http::handler_result(std::unexpected(paged.error()));
    auto conn = ctx.connection();
    if (!conn) return http::handler_result(std::unexpected(conn.error()));
    return answer(event_page(**conn, paged->page, paged->limit));
  });
  add(routes, "GET", "/api/admin/posts", [](http::context& ctx, const http::principal&) {
    auto paged = read_paging(ctx.req);
    if (!paged) return http::handler_result(std::unexpected(paged.error()));
    auto conn = ctx.connection();
    if (!conn) return http::handler_result(std::unexpected(conn.error()));
    return answer(post_page(**conn, paged->page, paged->limit));
  });
  struct content_route {
    content_kind kind;
    const char* what;
    const char* base;
  };
  // Two kinds with a delete and a restore route each make four routes. A new kind needs one more
  // entry here, provided soft_delete and restore handle it.
  for (auto [kind, what, base] : {content_route{content_kind::event, "Event", "/api/admin/events/{id}"},
                                  content_route{content_kind::post, "Post", "/api/admin/posts/{id}"}}) {
    // kind and what are copied because the loop variables are gone by the time a request arrives;
    // what points at a string literal, which lives as long as the program.
    add(routes, "DELETE", base, [&time, kind, what](http::context& ctx, const http::principal& caller) {
      return change_route(
          ctx, what,
          [&](store::connection& conn, std::int64_t id) {
            return soft_delete(conn, kind, caller.user_id, id, time.now_ms());
          },
          "Deleted");
    });
    // One operand has to be a std::string, since two C strings cannot be joined with +. For events
    // the pattern becomes /api/admin/events/{id}/restore.
    add(routes, "PATCH", std::string(base) + "/restore",
        [&time, kind, what](http::context& ctx, const http::principal& caller) {
          return change_route(
              ctx, what,
              [&](store::connection& conn, std::int64_t id) {
                return restore(conn, kind, caller.user_id, id, time.now_ms());
              },
              "Restored");
        });
  }
  // Reviews exist for events but not for posts. std::pair turns both suffix literals into const
  // char*, giving the two entries one type despite their different lengths, as the braced list
  // requires.
  for (auto [outcome, suffix] :
       {std::pair{review_outcome::approved, "/approve"}, std::pair{review_outcome::rejected, "/reject"}}) {
    add(routes, "PATCH", std::string("/api/admin/events/{id}") + suffix,
        [&time, outcome](http::context& ctx, const http::principal& caller) {
          return change_route(
              ctx, "Event",
              [&](store::connection& conn, std::int64_t id) {
                return review_event(conn, caller.user_id, id, outcome, time.now_ms());
              },
              outcome == review_outcome::approved ? "Event approved" : "Event rejected");
        });
  }
}

}  // namespace

// The handlers keep a reference to time and read it per request, so the clock must outlive the
// router.
void add_admin_routes(http::router& routes, const clock& time) {
  add_overview_routes(routes, time);
  add_user_routes(routes, time);
  add_content_routes(routes, time);
}

}  // namespace tavelo::admin
