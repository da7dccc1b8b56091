#pragma once
// Post pictures: uploaded and confirmed ahead of the post, then taken by the post's creation.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "media/public_urls.hpp"
#include "store/database.hpp"

namespace tavelo::uploads {

struct post_media_item {
  std::int64_t upload_id = 0;  // the uploads row, for a post_media row to point at
  std::string type;            // "image"
  std::string url;
  std::string thumbnail_url;
};

// Inside the caller's write transaction: takes the owner's confirmed post picture `file_id` for
// a post, once. A picture that is not the owner's, not confirmed, or already on a post is a 400,
// so the caller rolls the post back.
result<post_media_item> claim_post_media(store::connection& conn, const media::public_urls& urls, std::int64_t owner_id,
                                         std::string_view file_id, std::int64_t now_ms);

}  // namespace tavelo::uploads
