/*
 * Checks and writes new posts, removes posts with everything attached to them, and pages through
 * an author's posts. A new post passes through parse_new_post, then create_post, then attach_media
 * once per picture, the last two in a transaction that the caller opens and commits. The user row
 * keeps the time and id of the author's newest post; create_post moves them forward and
 * delete_post moves them back, so code that adds or removes posts must keep them in step.
 */
#include "social/posts.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "social/post_access.hpp"
#include "social/post_text.hpp"

namespace tavelo::social {
namespace {

// A long read on a card, far short of an article.
constexpr std::size_t max_post_chars = 2000;
// Pictures per post: a card shows them one under the other.
constexpr std::size_t max_post_media = 4;

// One row when the event may be attached, none otherwise. A missing event, a deleted one and one
// the author has no part in look alike to the caller.
constexpr std::string_view attachable_event_sql =
    "SELECT 1 FROM events e WHERE e.id = $1 AND e.deleted_at IS NULL AND (e.owner_id = $2 OR"
    " EXISTS (SELECT 1 FROM attendees a WHERE a.event_id = e.id AND a.user_id = $2))";
constexpr std::string_view insert_post_sql =
    "INSERT INTO posts (author_id, event_id, text, is_public, created_at) VALUES ($1, $2, $3, $4, $5) RETURNING id";
// Only ever moves forward, so concurrent posts of one author settle on the newest.
constexpr std::string_view advance_last_post_sql =
    "UPDATE users SET last_post_at = $2, last_post_id = $3 WHERE id = $1 AND (last_post_at IS NULL"
    " OR last_post_at < $2 OR (last_post_at = $2 AND last_post_id < $3))";
constexpr std::string_view insert_media_sql =
    "INSERT INTO post_media (post_id, position, media_type, url, thumbnail_url, upload_id)"
    " VALUES ($1, $2, $3, $4, $5, $6)";
constexpr std::string_view delete_media_sql = "DELETE FROM post_media WHERE post_id = $1";
// Uploaded pictures belong to one post each (demo pictures have no upload row and are shared).
constexpr std::string_view delete_uploads_sql =
    "DELETE FROM uploads WHERE id IN (SELECT upload_id FROM post_media WHERE post_id = $1)"
    " RETURNING received_key, kept_key, thumbnail_key";
constexpr std::string_view delete_comments_sql = "DELETE FROM post_comments WHERE post_id = $1";
constexpr std::string_view delete_likes_sql = "DELETE FROM post_likes WHERE post_id = $1";
constexpr std::string_view delete_post_sql = "DELETE FROM posts WHERE id = $1";
// Run after the author's newest post went: the next newest takes its place (or none).
constexpr std::string_view retreat_last_post_sql =
    "UPDATE users SET"
    " last_post_at = (SELECT created_at FROM posts WHERE author_id = $1 ORDER BY created_at DESC, id DESC LIMIT 1),"
    " last_post_id = (SELECT id FROM posts WHERE author_id = $1 ORDER BY created_at DESC, id DESC LIMIT 1)"
    " WHERE id = $1 AND last_post_id = $2";
// No row means there is no such user; otherwise the single row tells whether the viewer follows
// them.
constexpr std::string_view author_sql =
    "SELECT CASE WHEN EXISTS (SELECT 1 FROM follows f WHERE f.follower_id = $2 AND f.followee_id = u.id)"
    " THEN 1 ELSE 0 END FROM users u WHERE u.id = $1";
constexpr std::string_view author_post_ids_sql =
    "SELECT id FROM posts WHERE author_id = $1 AND (is_public = 1 OR $2 = 1) AND deleted_at IS NULL"
    " ORDER BY created_at DESC, id DESC LIMIT $3 OFFSET $4";

// For statements where only success matters; rows and affected counts are dropped.
result<void> run(store::connection& conn, std::string_view sql, std::initializer_list<store::value> params) {
  auto done = conn.query(sql, params);
  if (!done) return std::unexpected(done.error());
  return {};
}

}  // namespace

// Only the text is required. The other fields may be absent or null and then keep the defaults of
// new_post: no event, no pictures, public.
result<new_post> parse_new_post(const nlohmann::json& body) {
  new_post out;
  auto text = trimmed_text_field(body, "text", max_post_chars);
  if (!text) return std::unexpected(text.error());
  out.text = std::move(*text);
  if (auto event = body.find("eventId"); event != body.end() && !event->is_null()) {
    // The type is tested first because get would otherwise throw or convert on a value that is not
    // an integer.
    if (!event->is_number_integer() || event->get<std::int64_t>() <= 0) {
      return fail(status::bad_request, "Field 'eventId' must be an event's id");
    }
    out.event_id = event->get<std::int64_t>();
  }
  if (auto media = body.find("mediaFileIds"); media != body.end() && !media->is_null()) {
    if (!media->is_array() || media->size() > max_post_media) {
      return fail(status::bad_request,
                  fmt::format("Field 'mediaFileIds' must be a list of at most {} uploaded pictures", max_post_media));
    }
    for (const auto& id : *media) {
      if (!id.is_string()) return fail(status::bad_request, "Field 'mediaFileIds' must hold the pictures' file ids");
      // Without this, one upload would be claimed twice for the same post. The linear search is
      // cheap, as the size check above caps the list at four.
      if (std::ranges::find(out.media_file_ids, id.get<std::string>()) != out.media_file_ids.end()) {
        return fail(status::bad_request, "Field 'mediaFileIds' names one picture twice");
      }
      out.media_file_ids.push_back(id.get<std::string>());
    }
  }
  if (auto is_public = body.find("isPublic"); is_public != body.end() && !is_public->is_null()) {
    if (!is_public->is_boolean()) return fail(status::bad_request, "Field 'isPublic' must be true or false");
    out.is_public = is_public->get<bool>();
  }
  return out;
}

// Returns the id of the new post, which the caller needs to attach media.
result<std::int64_t> create_post(store::connection& conn, std::int64_t author_id, const new_post& post,
                                 std::int64_t now_ms) {
  if (post.event_id) {
    auto event = conn.query(attachable_event_sql, {*post.event_id, author_id});
    if (!event) return std::unexpected(event.error());
    if (event->empty()) return fail(status::not_found, "No such event");
  }
  auto inserted = conn.query(
      insert_post_sql, {author_id, store::nullable(post.event_id), post.text, std::int64_t{post.is_public}, now_ms});
  if (!inserted) return std::unexpected(inserted.error());
  const std::int64_t id = inserted->first().integer(0);
  // With (1000, 7) stored, a post at 1000 with id 8 takes over, while one at 900 with id 9 changes
  // nothing.
  if (auto moved = run(conn, advance_last_post_sql, {author_id, now_ms, id}); !moved) {
    return std::unexpected(moved.error());
  }
  return id;
}

result<void> attach_media(store::connection& conn, std::int64_t post_id, std::int64_t position,
                          const media_item& item) {
  return run(
      conn, insert_media_sql,
      {post_id, position, item.type, item.url, store::nullable(item.thumbnail_url), store::nullable(item.upload_id)});
}

// The order of the statements matters here, and an error midway leaves earlier deletes in place
// until the caller's transaction is rolled back.
result<std::vector<std::string>> delete_post(store::connection& conn, std::int64_t post_id, const viewer& v) {
  auto post = load_visible_post(conn, post_id, v);
  if (!post) return std::unexpected(post.error());
  if (!post->deletable_by(v)) {
    return fail(status::forbidden, "Only the author, the event's organiser or an administrator may delete this post");
  }
  // Must come before the media rows are deleted: the statement finds the uploads through
  // post_media and would match none afterwards.
  auto uploads = conn.query(delete_uploads_sql, {post_id});
  if (!uploads) return std::unexpected(uploads.error());
  std::vector<std::string> stored_keys;
  for (const auto& r : uploads->rows) {
    // One upload has up to three stored files, in the order of the RETURNING list; null keys stand
    // for no file.
    for (std::size_t i = 0; i < 3; ++i) {
      if (!r.is_null(i)) stored_keys.push_back(r.text(i));
    }
  }
  for (auto sql : {delete_media_sql, delete_comments_sql, delete_likes_sql}) {
    if (auto done = run(conn, sql, {post_id}); !done) return std::unexpected(done.error());
  }
  auto deleted = conn.query(delete_post_sql, {post_id});
  if (!deleted) return std::unexpected(deleted.error());
  // Deleted meanwhile by somebody else: as gone for this caller as if it never was.
  if (deleted->affected != 1) return fail(status::not_found, fmt::format("Post {} not found", post_id));
  // Changes the user row only if it still names this post. It has to follow the delete, or the
  // subqueries would pick the same post again.
  if (auto moved = run(conn, retreat_last_post_sql, {post->author_id, post_id}); !moved) {
    return std::unexpected(moved.error());
  }
  return stored_keys;
}

// Checks the user before the page, so an unknown author is a 404 even for a page past the end.
result<std::vector<std::int64_t>> author_post_ids(store::connection& conn, std::int64_t author_id, const viewer& v,
                                                  const page_request& page) {
  auto author = conn.query(author_sql, {author_id, v.user_id});
  if (!author) return std::unexpected(author.error());
  if (author->empty()) return fail(status::not_found, fmt::format("User {} not found", author_id));
  // The author, an administrator and a follower get private posts too; other viewers get public
  // ones only.
  const bool sees_all = author_id == v.user_id || v.is_admin || author->first().boolean(0);
  std::vector<std::int64_t> ids;
  if (page.beyond_end()) return ids;
  // Asks for one id too many to learn whether more follow: with a limit of 20, a 21st id means
  // there is another page.
  auto rows = conn.query(author_post_ids_sql, {author_id, std::int64_t{sees_all}, page.limit + 1, page.offset()});
  if (!rows) return std::unexpected(rows.error());
  for (const auto& r : rows->rows) ids.push_back(r.integer(0));
  return ids;
}

}  // namespace tavelo::social
