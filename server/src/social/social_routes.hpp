#pragma once
#include "core/clock.hpp"
#include "http/router.hpp"
#include "media/public_urls.hpp"
#include "uploads/object_storage.hpp"

namespace tavelo::social {

// Posts, likes, comments, follows and the feeds (post_routes.hpp, feed_routes.hpp, follow_routes.hpp).
void add_social_routes(http::router& routes, const clock& time, const media::public_urls& urls,
                       uploads::object_storage& storage);

}  // namespace tavelo::social
