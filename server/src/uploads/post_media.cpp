/*
 * Takes a confirmed picture for a post with one conditional UPDATE; the row it returns both proves
 * the claim and supplies the two storage keys that become the item's addresses.
 */
#include "uploads/post_media.hpp"

#include <fmt/format.h>

#include "uploads/upload_service.hpp"

namespace tavelo::uploads {
namespace {

// The bound on state makes each picture go to one post only, however many posts ask at once.
constexpr std::string_view claim_sql =
    "UPDATE uploads SET state = 'attached', updated_at = $3"
    " WHERE file_id = $1 AND owner_id = $2 AND purpose = 'post' AND state = 'confirmed'"
    " RETURNING id, kept_key, thumbnail_key";

}  // namespace

result<post_media_item> claim_post_media(store::connection& conn, const media::public_urls& urls, std::int64_t owner_id,
                                         std::string_view file_id, std::int64_t now_ms) {
  // An id that failed the shape check can be any length, so the message quotes at most its first
  // 64 bytes.
  auto refused = [&] {
    return fail(status::bad_request,
                fmt::format("Media file '{}' is not a confirmed picture of yours that is free for a post",
                            file_id.substr(0, 64)));
  };
  if (!is_file_id(file_id)) return refused();
  auto claimed = conn.query(claim_sql, {std::string(file_id), owner_id, now_ms});
  if (!claimed) return std::unexpected(claimed.error());
  // An unknown id, another owner's picture, an avatar and a picture already attached all end here
  // with the same answer.
  if (claimed->empty()) return refused();
  const auto& r = claimed->first();
  return post_media_item{r.integer(0), "image", urls.uploaded_file(r.text(1)), urls.uploaded_file(r.text(2))};
}

}  // namespace tavelo::uploads
