#pragma once
#include "core/clock.hpp"
#include "http/router.hpp"
#include "media/public_urls.hpp"
#include "uploads/object_storage.hpp"

namespace tavelo::social {

// POST /api/posts, DELETE /api/posts/{postId}, POST/DELETE /api/posts/{postId}/like,
// GET/POST /api/posts/{postId}/comments.
// Deleting a post removes its uploaded pictures from the storage.
void add_post_routes(http::router& routes, const clock& time, const media::public_urls& urls,
                     uploads::object_storage& storage);

}  // namespace tavelo::social
