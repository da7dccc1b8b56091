/*
 * Registers the feed, post and follow routes on one router. Only the post routes receive the
 * storage, because deleting a post removes its files.
 */
#include "social/social_routes.hpp"

#include "social/feed_routes.hpp"
#include "social/follow_routes.hpp"
#include "social/post_routes.hpp"

namespace tavelo::social {

void add_social_routes(http::router& routes, const clock& time, const media::public_urls& urls,
                       uploads::object_storage& storage) {
  add_feed_routes(routes, time, urls);
  add_post_routes(routes, time, urls, storage);
  add_follow_routes(routes, time, urls);
}

}  // namespace tavelo::social
