#pragma once
// The two feeds, as post ids in reading order (one more than the page when another page follows).
// Both read a bounded number of index entries whatever the number of posts.
#include <cstdint>
#include <vector>

#include "core/error.hpp"
#include "social/paging.hpp"
#include "social/viewer.hpp"
#include "store/database.hpp"

namespace tavelo::social {

// Posts of the people the viewer follows, newest first.
result<std::vector<std::int64_t>> following_feed(store::connection& conn, const viewer& v, const page_request& page,
                                                 std::int64_t now_ms);

// A ranked mix of recent public posts, posts of followed people, and posts about the viewer's
// events and the venues those are at (see ranking.hpp).
result<std::vector<std::int64_t>> for_you_feed(store::connection& conn, const viewer& v, const page_request& page,
                                               std::int64_t now_ms);

}  // namespace tavelo::social
