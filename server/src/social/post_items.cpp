#include "social/post_items.hpp"

#include <unordered_map>

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "events/event_status.hpp"
#include "social/post_access.hpp"

namespace tavelo::social {
namespace {

// Ids per statement. Slots left over are bound to 0, which no row has, so one statement text
// (prepared once) serves every batch; the largest page fits in one batch.
constexpr std::size_t ids_per_read = 51;

// "$first, ..." for one batch of ids.
std::string id_slots(std::size_t first) {
  std::string out;
  for (std::size_t i = 0; i < ids_per_read; ++i) out += fmt::format("{}${}", i ? "," : "", first + i);
  return out;
}

// Posts deleted by an administrator and those of blocked or deleted accounts never show; a deleted
// event leaves its posts without the event card. The event shows to those who may read it: its owner, anybody once it
// is public and out of draft, and those registered for it; once rejected in review, only its owner.
const std::string& post_rows_sql() {
  static const std::string sql =
      "SELECT p.id, p.text, p.created_at, p.like_count, p.comment_count, p.is_public, p.author_id,"
      " u.first_name, u.last_name, u.user_name, u.avatar_url, u.is_verified,"
      " e.id, e.name, e.media_key, e.start_at, e.owner_id, e.is_public, e.status, e.review_state,"
      " CASE WHEN EXISTS (SELECT 1 FROM post_likes l WHERE l.post_id = p.id AND l.user_id = $1) THEN 1 ELSE 0 END,"
      " CASE WHEN EXISTS (SELECT 1 FROM attendees a WHERE a.event_id = p.event_id AND a.user_id = $1)"
      " THEN 1 ELSE 0 END"
      " FROM posts p JOIN users u ON u.id = p.author_id LEFT JOIN events e ON e.id = p.event_id AND e.deleted_at IS "
      "NULL"
      " WHERE p.deleted_at IS NULL AND u.status = 'active' AND p.id IN (" +
      id_slots(2) + ")";
  return sql;
}

const std::string& media_rows_sql() {
  static const std::string sql = "SELECT post_id, media_type, url, thumbnail_url FROM post_media WHERE post_id IN (" +
                                 id_slots(1) + ") ORDER BY post_id, position";
  return sql;
}

nlohmann::json text_or_null(const store::row& r, std::size_t i) {
  return r.is_null(i) ? nlohmann::json(nullptr) : nlohmann::json(r.text(i));
}

nlohmann::json item_json(const store::row& r, const viewer& v, const media::public_urls& urls) {
  const std::int64_t author = r.integer(6);
  const bool has_event = !r.is_null(12);
  const bool registered = r.boolean(21);
  const bool rejected = !r.is_null(19) && r.text(19) == events::review_rejected;
  const bool event_visible = has_event && (r.integer(16) == v.user_id || v.is_admin ||
                                           (!rejected && ((r.boolean(17) && r.text(18) != "draft") || registered)));
  nlohmann::json item = {
      {"id", r.integer(0)},
      {"text", r.text(1)},
      {"media", nlohmann::json::array()},
      {"createdAt", calendar::iso_utc(r.integer(2))},
      {"likeCount", r.integer(3)},
      {"commentCount", r.integer(4)},
      {"isLiked", r.boolean(20)},
      {"isPublic", r.boolean(5)},
      {"authorId", author},
      {"authorFirstName", text_or_null(r, 7)},
      {"authorLastName", text_or_null(r, 8)},
      {"authorUserName", text_or_null(r, 9)},
      {"authorAvatarUrl", text_or_null(r, 10)},
      {"authorIsVerified", r.boolean(11)},
      {"eventId", nullptr},
      {"eventName", nullptr},
      {"eventImageUrl", nullptr},
      {"eventStartDate", nullptr},
      {"isUserRegistered", false},
      {"canDelete", can_delete(v, author, has_event ? r.optional_integer(16) : std::nullopt)},
  };
  if (event_visible) {
    item["eventId"] = r.integer(12);
    item["eventName"] = r.text(13);
    item["eventImageUrl"] = urls.event_flyer(r.text(14));
    item["eventStartDate"] = calendar::iso_utc(r.integer(15));
    item["isUserRegistered"] = registered;
  }
  return item;
}

result<void> read_batch(store::connection& conn, std::span<const std::int64_t> ids, const viewer& v,
                        const media::public_urls& urls, std::unordered_map<std::int64_t, nlohmann::json>& out) {
  // The viewer, then the ids padded to the batch size.
  std::vector<store::value> params;
  params.reserve(ids_per_read + 1);
  params.emplace_back(v.user_id);
  for (std::size_t i = 0; i < ids_per_read; ++i) params.emplace_back(i < ids.size() ? ids[i] : std::int64_t{0});
  auto rows = conn.query(post_rows_sql(), params);
  if (!rows) return std::unexpected(rows.error());
  for (const auto& r : rows->rows) out.emplace(r.integer(0), item_json(r, v, urls));
  auto media = conn.query(media_rows_sql(), std::span<const store::value>(params).subspan(1));
  if (!media) return std::unexpected(media.error());
  for (const auto& r : media->rows) {
    auto post = out.find(r.integer(0));
    if (post == out.end()) continue;
    post->second["media"].push_back({{"type", r.text(1)}, {"url", r.text(2)}, {"thumbnailUrl", text_or_null(r, 3)}});
  }
  return {};
}

}  // namespace

result<std::vector<nlohmann::json>> load_post_items(store::connection& conn, std::span<const std::int64_t> ids,
                                                    const viewer& v, const media::public_urls& urls) {
  std::unordered_map<std::int64_t, nlohmann::json> found;
  for (std::size_t at = 0; at < ids.size(); at += ids_per_read) {
    auto batch = ids.subspan(at, std::min(ids_per_read, ids.size() - at));
    if (auto read = read_batch(conn, batch, v, urls, found); !read) return std::unexpected(read.error());
  }
  std::vector<nlohmann::json> items;
  items.reserve(ids.size());
  for (auto id : ids) {
    auto it = found.find(id);
    if (it != found.end()) items.push_back(std::move(it->second));
  }
  return items;
}

}  // namespace tavelo::social
