#pragma once
#include "core/clock.hpp"
#include "http/router.hpp"
#include "media/public_urls.hpp"

namespace tavelo::social {

// POST /api/posts, DELETE /api/posts/{postId}, POST/DELETE /api/posts/{postId}/like,
// GET/POST /api/posts/{postId}/comments.
void add_post_routes(http::router& routes, const clock& time, const media::public_urls& urls);

}  // namespace tavelo::social
