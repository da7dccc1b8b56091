/*
 * Answers the two paged post listings over HTTP: the signed-in caller's feed and one user's posts.
 * Both handlers check their input before taking a connection, fetch post ids, and hand them to
 * page_answer, which loads the posts and builds the JSON page. The id readers give one id more
 * than the page holds when another page follows, and page_answer relies on that to set hasNext.
 */
#include "social/feed_routes.hpp"

#include "requests/query_string.hpp"
#include "social/feed.hpp"
#include "social/post_items.hpp"
#include "social/posts.hpp"

namespace tavelo::social {
namespace {

// Reads the page's posts in the order of `ids`, which hold one extra id when another page follows.
http::handler_result page_answer(store::connection& conn, std::vector<std::int64_t> ids, const page_request& page,
                                 const viewer& v, const media::public_urls& urls, bool with_image_url) {
  // With limit 20, 21 ids mean another page follows and the last id is dropped; 20 or fewer mean
  // this is the end. Must come before the resize, which would lose the answer.
  const bool has_next = ids.size() > static_cast<std::size_t>(page.limit);
  if (has_next) ids.resize(static_cast<std::size_t>(page.limit));
  auto items = load_post_items(conn, ids, v, urls);
  if (!items) return std::unexpected(items.error());
  if (with_image_url) {
    for (auto& item : *items) {
      // The reference stays good while imageUrl is added: a json object is a std::map by default,
      // and inserting into it moves no elements.
      const auto& media = item["media"];
      item["imageUrl"] = media.empty() ? nlohmann::json(nullptr) : media.front()["url"];
    }
  }
  return http::json_response(200, page_json(std::move(*items), page, has_next));
}

http::handler_result feed(const clock& time, const media::public_urls& urls, http::context& ctx,
                          const http::principal& caller) {
  auto tab = requests::query_param(ctx.req, "tab").value_or("foryou");
  if (tab != "foryou" && tab != "following") {
    return fail(status::bad_request, "Parameter 'tab' must be \"foryou\" or \"following\"");
  }
  auto page = read_page_request(ctx.req);
  if (!page) return std::unexpected(page.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  const viewer v = viewer_of(caller);
  // The tab was checked above, so whatever is not "following" is "foryou".
  auto ids = tab == "following" ? following_feed(**conn, v, *page, time.now_ms())
                                : for_you_feed(**conn, v, *page, time.now_ms());
  if (!ids) return std::unexpected(ids.error());
  return page_answer(**conn, std::move(*ids), *page, v, urls, false);
}

http::handler_result user_posts(const media::public_urls& urls, http::context& ctx, const http::principal& caller) {
  auto user = requests::path_id(ctx.param("userId"), "User");
  if (!user) return std::unexpected(user.error());
  auto page = read_page_request(ctx.req);
  if (!page) return std::unexpected(page.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  const viewer v = viewer_of(caller);
  auto ids = author_post_ids(**conn, *user, v, *page);
  if (!ids) return std::unexpected(ids.error());
  return page_answer(**conn, std::move(*ids), *page, v, urls, true);
}

}  // namespace

void add_feed_routes(http::router& routes, const clock& time, const media::public_urls& urls) {
  // The handlers keep pointers, so the clock and the urls must outlive the routes.
  const auto* t = &time;
  const auto* u = &urls;
  routes.add_signed_in("GET", "/api/feed",
                       [t, u](http::context& ctx, const http::principal& caller) { return feed(*t, *u, ctx, caller); });
  routes.add_signed_in("GET", "/api/users/{userId}/posts",
                       [u](http::context& ctx, const http::principal& caller) { return user_posts(*u, ctx, caller); });
}

}  // namespace tavelo::social
