/*
 * Answers the signed-in routes for listing an organiser's contacts and importing a CSV of them.
 * Preview and import both go through read_import, so they refuse the same input with the same
 * errors; an import plans from the text in its own request and relies on no earlier preview. Each
 * step yields a value or an error, and the first error ends the request.
 */
#include "contacts/contact_routes.hpp"

#include <fmt/format.h>

#include "contacts/contact_import.hpp"
#include "contacts/contact_list.hpp"
#include "contacts/phone_normalise.hpp"
#include "http/json_fields.hpp"
#include "requests/query_string.hpp"

namespace tavelo::contacts {
namespace {

constexpr std::int64_t default_contacts_per_page = 20;
constexpr std::int64_t max_contacts_per_page = 100;
// With at most 100 contacts a page, this bounds how deep a caller can reach: 10,000,000 contacts.
constexpr std::int64_t max_contact_page = 100'000;
// Compared with std::string::size, so it counts bytes: 60 two-byte letters make 120 and are
// refused.
constexpr std::size_t max_search_chars = 100;
// Lists without a country code are most often from the organiser's own country; ours start in
// the United States.
constexpr std::string_view default_country = "US";

http::handler_result contacts_page(http::context& ctx, const http::principal& caller) {
  auto page = requests::query_integer(ctx.req, "page", 1, 1, max_contact_page);
  if (!page) return std::unexpected(page.error());
  auto limit = requests::query_integer(ctx.req, "limit", default_contacts_per_page, 1, max_contacts_per_page);
  if (!limit) return std::unexpected(limit.error());
  // A missing parameter becomes the empty search, which lists all contacts.
  std::string search = requests::query_param(ctx.req, "search").value_or("");
  if (search.size() > max_search_chars) return fail(status::bad_request, "Parameter 'search' is too long");
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto found = contact_page(**conn, caller.user_id, {*page, *limit, std::move(search)});
  if (!found) return std::unexpected(found.error());
  return http::json_response(200, *found);
}

// Checks the body, then csv, then the country, and plans last. It needs no connection, so bad
// input is refused before import_route asks for one.
result<import_plan> read_import(const http::request& req) {
  auto body = http::parse_json_object(req);
  if (!body) return std::unexpected(body.error());
  auto csv = http::required_string(*body, "csv");
  if (!csv) return std::unexpected(csv.error());
  auto country = http::optional_string(*body, "defaultCountry");
  if (!country) return std::unexpected(country.error());
  // Only an absent country falls back to "US", giving calling code "1"; "gb" would give "44".
  const std::string name = country->value_or(std::string(default_country));
  auto code = calling_code(name);
  if (!code) {
    return fail(status::bad_request,
                fmt::format("Field 'defaultCountry' must be a two-letter country code we know, such as \"{}\"",
                            default_country));
  }
  return plan_import(*csv, *code);
}

http::handler_result preview_route(http::context& ctx) {
  auto plan = read_import(ctx.req);
  if (!plan) return std::unexpected(plan.error());
  return http::json_response(200, preview_json(*plan));
}

http::handler_result import_route(const clock& time, http::context& ctx, const http::principal& caller) {
  auto plan = read_import(ctx.req);
  if (!plan) return std::unexpected(plan.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // The clock is read once, so the whole import is handed a single time.
  auto done = write_import(**conn, caller.user_id, *plan, time.now_ms());
  if (!done) return std::unexpected(done.error());
  // The first three counts come from the write; the last two were settled while planning, before
  // anything was written.
  return http::json_response(200, {{"added", done->added},
                                   {"completed", done->completed},
                                   {"alreadyContacts", done->already_attendees},
                                   {"duplicatesMerged", plan->duplicates_merged},
                                   {"rejectedCount", plan->rejected.size()}});
}

}  // namespace

void add_contact_routes(http::router& routes, const clock& time) {
  // The handlers run after this function has returned, so the import lambda copies this pointer
  // instead of capturing the parameter by reference. The clock must outlive the router.
  const auto* t = &time;
  routes.add_signed_in("GET", "/api/owner-contacts",
                       [](http::context& ctx, const http::principal& caller) { return contacts_page(ctx, caller); });
  routes.add_signed_in("POST", "/api/owner-contacts/import/preview",
                       [](http::context& ctx, const http::principal&) { return preview_route(ctx); });
  routes.add_signed_in("POST", "/api/owner-contacts/import", [t](http::context& ctx, const http::principal& caller) {
    return import_route(*t, ctx, caller);
  });
}

}  // namespace tavelo::contacts
