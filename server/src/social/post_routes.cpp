/*
 * Turns HTTP calls on posts, likes and comments into database work and JSON answers. A handler
 * checks the path id or the body before it takes a connection, so malformed input is refused
 * without one. It then calls into the posts, likes or comments functions and hands their errors
 * back to the router. Creating and deleting run several statements that must stand or fall
 * together, so those two handlers open the transaction here and commit it before they build the
 * answer.
 */
#include "social/post_routes.hpp"

#include <fmt/format.h>

#include "admin/admin_access.hpp"
#include "requests/query_string.hpp"
#include "social/comments.hpp"
#include "social/likes.hpp"
#include "social/post_items.hpp"
#include "social/posts.hpp"
#include "uploads/post_media.hpp"

namespace tavelo::social {
namespace {

// Writes the post and its pictures in one transaction, then reads the post back for the answer.
// The time is taken once, so the post and the claims on its pictures carry the same moment.
http::handler_result create(const clock& time, const media::public_urls& urls, http::context& ctx,
                            const http::principal& caller) {
  const std::int64_t now = time.now_ms();
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto post = parse_new_post(*body);
  if (!post) return std::unexpected(post.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  auto id = create_post(**conn, caller.user_id, *post, now);
  if (!id) return std::unexpected(id.error());
  // Positions follow the order of the file ids in the request: the first picture gets 0, the
  // second 1. Lists sort by this number, so it decides how the pictures are shown.
  std::int64_t position = 0;
  for (const auto& file_id : post->media_file_ids) {
    // A picture that cannot be claimed returns before the commit. If the third of three fails,
    // neither the post nor the first two attachments are committed.
    auto picture = uploads::claim_post_media(**conn, urls, caller.user_id, file_id, now);
    if (!picture) return std::unexpected(picture.error());
    media_item item{picture->type, picture->url, picture->thumbnail_url, picture->upload_id};
    if (auto attached = attach_media(**conn, *id, position++, item); !attached) {
      return std::unexpected(attached.error());
    }
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  // Read back through the loader that lists use, so a new post has the same JSON shape as in a
  // feed.
  const std::int64_t ids[] = {*id};
  auto items = load_post_items(**conn, ids, viewer_of(caller), urls);
  if (!items) return std::unexpected(items.error());
  // The loader leaves out posts that are gone or whose author is no longer active, which can
  // happen between the commit and this read. Calling front() on an empty vector would be
  // undefined.
  if (items->empty()) return fail(status::internal, "post vanished right after it was written");
  return http::json_response(201, items->front());
}

// Deletes the rows first and the stored files last, since a rollback can bring back rows but not
// files.
http::handler_result remove(uploads::object_storage& storage, http::context& ctx, const http::principal& caller) {
  auto id = requests::path_id(ctx.param("postId"), "Post");
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  // An administrator's power to delete anybody's post is checked again inside the transaction: one
  // demoted meanwhile deletes only what their own account may.
  auto v = viewer_of(caller);
  if (v.is_admin) {
    auto still = admin::lock_admin(**conn, caller.user_id);
    // Forbidden is the one error that does not end the request: the caller goes on with is_admin
    // false, and delete_post judges them as author or event owner.
    if (!still && still.error().code != status::forbidden) return std::unexpected(still.error());
    v.is_admin = still.has_value();
  }
  auto stored_keys = delete_post(**conn, *id, v);
  if (!stored_keys) return std::unexpected(stored_keys.error());
  // Files go only after this succeeds. Were they removed earlier and the commit failed, the
  // surviving post would point to missing pictures.
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  // The rows are gone; a file left behind by a failed removal is only wasted space.
  for (const auto& key : *stored_keys) {
    if (auto removed = storage.remove(key); !removed) {
      fmt::print(stderr, "warning: could not remove stored file {}: {}\n", key, describe(removed.error()));
    }
  }
  return http::json_response(200, {{"deleted", true}});
}

// Serves both POST and DELETE, told apart by `liked`. The answer reports the state and count that
// set_like returns, not the flag that was asked for.
http::handler_result like(const clock& time, http::context& ctx, const http::principal& caller, bool liked) {
  auto id = requests::path_id(ctx.param("postId"), "Post");
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto state = set_like(**conn, *id, viewer_of(caller), liked, time.now_ms());
  if (!state) return std::unexpected(state.error());
  return http::json_response(200, {{"liked", state->liked}, {"likeCount", state->like_count}});
}

http::handler_result comments(http::context& ctx, const http::principal& caller) {
  auto id = requests::path_id(ctx.param("postId"), "Post");
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto list = list_comments(**conn, *id, viewer_of(caller));
  if (!list) return std::unexpected(list.error());
  return http::json_response(200, *list);
}

// The body is passed on as parsed JSON; its fields are not looked at here but left to add_comment.
http::handler_result comment(const clock& time, http::context& ctx, const http::principal& caller) {
  auto id = requests::path_id(ctx.param("postId"), "Post");
  if (!id) return std::unexpected(id.error());
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto added = add_comment(**conn, *id, viewer_of(caller), *body, time.now_ms());
  if (!added) return std::unexpected(added.error());
  return http::json_response(201, *added);
}

}  // namespace

void add_post_routes(http::router& routes, const clock& time, const media::public_urls& urls,
                     uploads::object_storage& storage) {
  // The handlers keep these pointers and run long after this function has returned, so the clock,
  // the urls and the storage must outlive the router.
  const auto* t = &time;
  const auto* u = &urls;
  auto* files = &storage;
  routes.add_signed_in("POST", "/api/posts", [t, u](http::context& ctx, const http::principal& caller) {
    return create(*t, *u, ctx, caller);
  });
  routes.add_signed_in("DELETE", "/api/posts/{postId}", [files](http::context& ctx, const http::principal& caller) {
    return remove(*files, ctx, caller);
  });
  routes.add_signed_in("POST", "/api/posts/{postId}/like",
                       [t](http::context& ctx, const http::principal& caller) { return like(*t, ctx, caller, true); });
  routes.add_signed_in("DELETE", "/api/posts/{postId}/like",
                       [t](http::context& ctx, const http::principal& caller) { return like(*t, ctx, caller, false); });
  routes.add_signed_in("GET", "/api/posts/{postId}/comments", comments);
  routes.add_signed_in("POST", "/api/posts/{postId}/comments",
                       [t](http::context& ctx, const http::principal& caller) { return comment(*t, ctx, caller); });
}

}  // namespace tavelo::social
