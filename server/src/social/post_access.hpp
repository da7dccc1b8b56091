#pragma once
// Who may see and who may delete a post. Public posts are for everybody signed in; a post that is
// not public only for its author and the author's followers. Administrators see everything.
#include <cstdint>
#include <optional>

#include "core/error.hpp"
#include "social/viewer.hpp"
#include "store/database.hpp"

namespace tavelo::social {

struct post_access {
  std::int64_t id = 0;
  std::int64_t author_id = 0;
  bool is_public = true;
  std::optional<std::int64_t> event_owner_id;
  bool viewer_follows_author = false;

  bool visible_to(const viewer& v) const;
  // The author, the owner of the event the post is attached to, and administrators.
  bool deletable_by(const viewer& v) const;
};

bool can_delete(const viewer& v, std::int64_t author_id, std::optional<std::int64_t> event_owner_id);

// The post when the viewer may see it, else the same 404 as for a post that does not exist.
result<post_access> load_visible_post(store::connection& conn, std::int64_t post_id, const viewer& v);

}  // namespace tavelo::social
