/*
 * Sets or clears one viewer's like on a post and returns the resulting count. In one transaction
 * it checks that the viewer may see the post, inserts or deletes the like row, and lets the number
 * of affected rows decide what follows: a counter step and perhaps a notice, or just a read of the
 * count. A failure at any step returns before commit.
 */
#include "social/likes.hpp"

#include "notifications/notices.hpp"
#include "social/post_access.hpp"

namespace tavelo::social {
namespace {

constexpr std::string_view insert_like_sql =
    "INSERT INTO post_likes (post_id, user_id, created_at) VALUES ($1, $2, $3)"
    " ON CONFLICT (post_id, user_id) DO NOTHING";
constexpr std::string_view delete_like_sql = "DELETE FROM post_likes WHERE post_id = $1 AND user_id = $2";
// RETURNING hands back the count as this update left it, so no second read is needed.
constexpr std::string_view count_up_sql =
    "UPDATE posts SET like_count = like_count + 1 WHERE id = $1 RETURNING like_count";
constexpr std::string_view count_down_sql =
    "UPDATE posts SET like_count = like_count - 1 WHERE id = $1 RETURNING like_count";
constexpr std::string_view like_count_sql = "SELECT like_count FROM posts WHERE id = $1";

}  // namespace

result<like_state> set_like(store::connection& conn, std::int64_t post_id, const viewer& v, bool liked,
                            std::int64_t now_ms) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  // Runs for unlikes too: a post the viewer can no longer see answers 404 and the like stays.
  auto post = load_visible_post(conn, post_id, v);
  if (!post) return std::unexpected(post.error());

  auto changed = liked ? conn.query(insert_like_sql, {post_id, v.user_id, now_ms})
                       : conn.query(delete_like_sql, {post_id, v.user_id});
  if (!changed) return std::unexpected(changed.error());
  // With 7 likes, a new like affects 1 row and returns 8; the same like again affects 0 rows and
  // simply reads 8.
  auto count = changed->affected == 1 ? conn.query(liked ? count_up_sql : count_down_sql, {post_id})
                                      : conn.query(like_count_sql, {post_id});
  if (!count) return std::unexpected(count.error());
  if (count->empty()) return fail(status::internal, "post vanished while its like changed");
  const std::int64_t like_count = count->first().integer(0);
  // A repeated like or an unlike raises no notice. A notice that fails stops the commit, so the
  // like is not kept without it.
  auto told = liked && changed->affected == 1 ? notifications::raise(conn,
                                                                     {notifications::kind::like,
                                                                      post->author_id,
                                                                      v.user_id,
                                                                      {notifications::subject_kind::post, post_id},
                                                                      {}},
                                                                     now_ms)
                                              : result<void>{};
  if (!told) return std::unexpected(told.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return like_state{liked, like_count};
}

}  // namespace tavelo::social
