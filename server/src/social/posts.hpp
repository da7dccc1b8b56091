#pragma once
// Writing and removing posts, and an author's posts newest first.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "social/paging.hpp"
#include "social/viewer.hpp"
#include "store/database.hpp"

namespace tavelo::social {

struct new_post {
  std::string text;
  std::optional<std::int64_t> event_id;
  bool is_public = true;
  std::vector<std::string> media_file_ids;  // confirmed post pictures, in the order shown
};

result<new_post> parse_new_post(const nlohmann::json& body);

// Inside the caller's transaction, so that media can be attached in the same one. The event must
// be one the author owns or is registered for.
result<std::int64_t> create_post(store::connection& conn, std::int64_t author_id, const new_post& post,
                                 std::int64_t now_ms);

struct media_item {
  std::string type;  // "image" or "video"
  std::string url;
  std::optional<std::string> thumbnail_url;
  std::optional<std::int64_t> upload_id;
};
// Appends to the post's media, inside the transaction that created the post.
result<void> attach_media(store::connection& conn, std::int64_t post_id, std::int64_t position, const media_item& item);

// Removes the post with its likes, comments, media and the uploads behind them: 404 when the viewer
// cannot see it, 403 when they see it but may not delete it. Answers the storage keys of the removed
// uploads, for the caller to remove once the transaction has committed.
result<std::vector<std::string>> delete_post(store::connection& conn, std::int64_t post_id, const viewer& v);

// Ids of the author's posts that the viewer may see, newest first, one more than the page when
// another page follows. 404 for an unknown user.
result<std::vector<std::int64_t>> author_post_ids(store::connection& conn, std::int64_t author_id, const viewer& v,
                                                  const page_request& page);

}  // namespace tavelo::social
