/*
 * Lists and adds comments on a post, in both cases only after load_visible_post has accepted the
 * viewer. Both ways select the same columns and build their answer with comment_json, so a new
 * comment looks just as it will in the list. Adding one stores the comment, raises the post's
 * counter and raises a notice for the author in a single transaction.
 */
#include "social/comments.hpp"

#include <ranges>

#include "calendar/civil_time.hpp"
#include "notifications/notices.hpp"
#include "social/post_access.hpp"
#include "social/post_text.hpp"

namespace tavelo::social {
namespace {

// A comment is a line or two under a card.
constexpr std::size_t max_comment_chars = 500;
// The panel under a card shows a conversation's latest stretch; older comments are not listed.
constexpr std::int64_t max_comments_listed = 200;

// comment_json reads these columns by position, so a change of order here must be made there too.
// The text ends without a blank, so whatever follows it must start with one.
#define TAVELO_COMMENT_COLUMNS \
  "SELECT c.id, c.text, c.created_at, u.id, u.first_name, u.last_name, u.user_name, u.avatar_url"
// Descending order makes the limit cut off the oldest comments; the id settles equal times.
constexpr std::string_view newest_comments_sql = TAVELO_COMMENT_COLUMNS
    " FROM post_comments c JOIN users u ON u.id = c.user_id WHERE c.post_id = $1"
    " ORDER BY c.created_at DESC, c.id DESC LIMIT $2";
constexpr std::string_view one_comment_sql =
    TAVELO_COMMENT_COLUMNS " FROM post_comments c JOIN users u ON u.id = c.user_id WHERE c.id = $1";
#undef TAVELO_COMMENT_COLUMNS
constexpr std::string_view insert_comment_sql =
    "INSERT INTO post_comments (post_id, user_id, text, created_at) VALUES ($1, $2, $3, $4) RETURNING id";
// The database does the addition, so comments arriving together do not overwrite each other's
// count.
constexpr std::string_view count_comment_sql = "UPDATE posts SET comment_count = comment_count + 1 WHERE id = $1";

nlohmann::json text_or_null(const store::row& r, std::size_t i) {
  return r.is_null(i) ? nlohmann::json(nullptr) : nlohmann::json(r.text(i));
}

nlohmann::json comment_json(const store::row& r) {
  return {{"id", r.integer(0)},
          {"text", r.text(1)},
          {"createdAt", calendar::iso_utc(r.integer(2))},
          {"user",
           {{"id", r.integer(3)},
            {"firstName", text_or_null(r, 4)},
            {"lastName", text_or_null(r, 5)},
            {"userName", text_or_null(r, 6)},
            {"avatarUrl", text_or_null(r, 7)}}}};
}

}  // namespace

result<nlohmann::json> list_comments(store::connection& conn, std::int64_t post_id, const viewer& v) {
  if (auto post = load_visible_post(conn, post_id, v); !post) return std::unexpected(post.error());
  auto rows = conn.query(newest_comments_sql, {post_id, max_comments_listed});
  if (!rows) return std::unexpected(rows.error());
  nlohmann::json list = nlohmann::json::array();
  // The rows arrive newest first and are turned round for reading. Of 250 comments, the 51st to
  // the 250th are listed, in that order.
  for (const auto& r : rows->rows | std::views::reverse) list.push_back(comment_json(r));
  return nlohmann::json{{"comments", std::move(list)}};
}

result<nlohmann::json> add_comment(store::connection& conn, std::int64_t post_id, const viewer& v,
                                   const nlohmann::json& body, std::int64_t now_ms) {
  // The text is checked before the transaction opens, so a refused body costs no database work.
  auto text = trimmed_text_field(body, "text", max_comment_chars);
  if (!text) return std::unexpected(text.error());
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  // Besides checking access, this supplies the author_id that the notice below is addressed to.
  auto post = load_visible_post(conn, post_id, v);
  if (!post) return std::unexpected(post.error());
  auto inserted = conn.query(insert_comment_sql, {post_id, v.user_id, *text, now_ms});
  if (!inserted) return std::unexpected(inserted.error());
  if (auto counted = conn.query(count_comment_sql, {post_id}); !counted) return std::unexpected(counted.error());
  // The notice uses the same connection and so belongs to the transaction; if it fails, the
  // function returns before the commit and the comment is not kept.
  if (auto told = notifications::raise(conn,
                                       {notifications::kind::comment,
                                        post->author_id,
                                        v.user_id,
                                        {notifications::subject_kind::post, post_id},
                                        *text},
                                       now_ms);
      !told)
    return std::unexpected(told.error());
  // The insert returns just the id, so the row is read again to get the writer's names and avatar.
  // This happens before the commit, so a failed read cannot report an error for a comment that was
  // already stored.
  auto written = conn.query(one_comment_sql, {inserted->first().integer(0)});
  if (!written) return std::unexpected(written.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return comment_json(written->first());
}

}  // namespace tavelo::social
