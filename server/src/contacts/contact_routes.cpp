#include "contacts/contact_routes.hpp"

#include "calendar/civil_time.hpp"
#include "requests/query_string.hpp"

namespace tavelo::contacts {
namespace {

constexpr std::int64_t default_contacts_per_page = 20;
constexpr std::int64_t max_contacts_per_page = 100;
constexpr std::int64_t max_contact_page = 100'000;
constexpr std::size_t max_search_chars = 100;

#define TAVELO_CONTACT_ROWS                                                                                \
  "SELECT u.id, u.first_name, u.last_name, u.user_name, u.avatar_url, u.email, u.phone_number,"            \
  " c.event_count, c.last_seen_at, c.first_seen_at FROM owner_contacts c JOIN users u ON u.id = c.user_id" \
  " WHERE c.owner_id = $1"
#define TAVELO_CONTACT_COUNT \
  "SELECT COUNT(*) FROM owner_contacts c JOIN users u ON u.id = c.user_id WHERE c.owner_id = $1"
// Names, user name, e-mail and phone, searched as one lower-case text.
#define TAVELO_CONTACT_MATCH(n)                                                         \
  " AND lower(COALESCE(u.first_name, '') || ' ' || COALESCE(u.last_name, '') || ' ' ||" \
  " COALESCE(u.user_name, '') || ' ' || COALESCE(u.email, '') || ' ' || u.phone_number) LIKE $" #n " ESCAPE '\\'"
#define TAVELO_CONTACT_ORDER " ORDER BY c.last_seen_at DESC, c.user_id DESC LIMIT $2 OFFSET $3"
constexpr std::string_view page_sql = TAVELO_CONTACT_ROWS TAVELO_CONTACT_ORDER;
constexpr std::string_view page_search_sql = TAVELO_CONTACT_ROWS TAVELO_CONTACT_MATCH(4) TAVELO_CONTACT_ORDER;
constexpr std::string_view count_sql = TAVELO_CONTACT_COUNT;
constexpr std::string_view count_search_sql = TAVELO_CONTACT_COUNT TAVELO_CONTACT_MATCH(2);
#undef TAVELO_CONTACT_ROWS
#undef TAVELO_CONTACT_COUNT
#undef TAVELO_CONTACT_MATCH
#undef TAVELO_CONTACT_ORDER

nlohmann::json or_null(const store::row& r, std::size_t i) {
  return r.is_null(i) ? nlohmann::json(nullptr) : nlohmann::json(r.text(i));
}

http::handler_result contacts_page(http::context& ctx, const http::principal& caller) {
  auto page = requests::query_integer(ctx.req, "page", 1, 1, max_contact_page);
  if (!page) return std::unexpected(page.error());
  auto limit = requests::query_integer(ctx.req, "limit", default_contacts_per_page, 1, max_contacts_per_page);
  if (!limit) return std::unexpected(limit.error());
  std::string search = requests::query_param(ctx.req, "search").value_or("");
  if (search.size() > max_search_chars) return fail(status::bad_request, "Parameter 'search' is too long");

  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  const std::int64_t me = caller.user_id;
  const std::int64_t offset = (*page - 1) * *limit;
  const std::string pattern = requests::like_pattern(search);
  auto rows = search.empty() ? (**conn).query(page_sql, {me, *limit, offset})
                             : (**conn).query(page_search_sql, {me, *limit, offset, pattern});
  if (!rows) return std::unexpected(rows.error());
  auto counted = search.empty() ? (**conn).query(count_sql, {me}) : (**conn).query(count_search_sql, {me, pattern});
  if (!counted) return std::unexpected(counted.error());
  const std::int64_t total = counted->first().integer(0);

  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rows->rows) {
    list.push_back({{"id", r.integer(0)},
                    {"firstName", or_null(r, 1)},
                    {"lastName", or_null(r, 2)},
                    {"userName", or_null(r, 3)},
                    {"avatar", r.is_null(4) ? nlohmann::json(nullptr) : nlohmann::json{{"url", r.text(4)}}},
                    {"email", or_null(r, 5)},
                    {"phoneNumber", or_null(r, 6)},
                    {"eventCount", r.integer(7)},
                    {"lastSeenAt", calendar::iso_utc(r.integer(8))},
                    {"createdAt", calendar::iso_utc(r.integer(9))}});
  }
  const auto shown = static_cast<std::int64_t>(rows->rows.size());
  return http::json_response(200, {{"contacts", std::move(list)},
                                   {"total", total},
                                   {"page", *page},
                                   {"limit", *limit},
                                   {"hasNext", offset + shown < total}});
}

}  // namespace

void add_contact_routes(http::router& routes) {
  routes.add_signed_in("GET", "/api/owner-contacts",
                       [](http::context& ctx, const http::principal& caller) { return contacts_page(ctx, caller); });
}

}  // namespace tavelo::contacts
