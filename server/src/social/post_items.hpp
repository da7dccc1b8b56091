#pragma once
// Posts as lists show them: the post, its media in order, its author, the event it is attached to,
// and what the viewer may do with it.
#include <cstdint>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "media/public_urls.hpp"
#include "social/viewer.hpp"
#include "store/database.hpp"

namespace tavelo::social {

// The posts of `ids` in that order (ids that no longer exist are left out). Reads a fixed number of
// statements per batch of ids, never one per post.
result<std::vector<nlohmann::json>> load_post_items(store::connection& conn, std::span<const std::int64_t> ids,
                                                    const viewer& v, const media::public_urls& urls);

}  // namespace tavelo::social
