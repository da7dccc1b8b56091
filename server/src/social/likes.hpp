#pragma once
// One like per person and post. Liking twice or unliking what is not liked changes nothing; the
// post's counter moves only with the row, in the same transaction, so it stays exact when likes
// arrive together.
#include <cstdint>

#include "core/error.hpp"
#include "social/viewer.hpp"
#include "store/database.hpp"

namespace tavelo::social {

struct like_state {
  bool liked = false;
  std::int64_t like_count = 0;
};

// 404 when the viewer cannot see the post. Runs its own transaction.
result<like_state> set_like(store::connection& conn, std::int64_t post_id, const viewer& v, bool liked,
                            std::int64_t now_ms);

}  // namespace tavelo::social
