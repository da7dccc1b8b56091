/*
 * Loads a post together with the facts that decide who may see or delete it. One query gathers
 * them all; the rules are then applied in code.
 */
#include "social/post_access.hpp"

#include <fmt/format.h>

namespace tavelo::social {
namespace {

// The LEFT JOIN keeps posts without an event, giving a null owner; the join on users drops posts
// whose author is not active, for admins too.
constexpr std::string_view post_access_sql =
    "SELECT p.id, p.author_id, p.is_public, e.owner_id,"
    " CASE WHEN EXISTS (SELECT 1 FROM follows f WHERE f.follower_id = $2 AND f.followee_id = p.author_id)"
    " THEN 1 ELSE 0 END"
    " FROM posts p JOIN users u ON u.id = p.author_id LEFT JOIN events e ON e.id = p.event_id"
    " WHERE p.id = $1 AND p.deleted_at IS NULL AND u.status = 'active'";

}  // namespace

bool post_access::visible_to(const viewer& v) const {
  return is_public || author_id == v.user_id || viewer_follows_author || v.is_admin;
}

bool can_delete(const viewer& v, std::int64_t author_id, std::optional<std::int64_t> event_owner_id) {
  // An empty event_owner_id equals no user id, so without an event only the author or an admin
  // passes.
  return author_id == v.user_id || event_owner_id == v.user_id || v.is_admin;
}

bool post_access::deletable_by(const viewer& v) const { return can_delete(v, author_id, event_owner_id); }

result<post_access> load_visible_post(store::connection& conn, std::int64_t post_id, const viewer& v) {
  auto found = conn.query(post_access_sql, {post_id, v.user_id});
  if (!found) return std::unexpected(found.error());
  // A hidden post gets the same 404 as an absent one, so the answer does not reveal that it
  // exists.
  auto missing = [&] { return fail(status::not_found, fmt::format("Post {} not found", post_id)); };
  if (found->empty()) return missing();
  const auto& r = found->first();
  post_access out{r.integer(0), r.integer(1), r.boolean(2), r.optional_integer(3), r.boolean(4)};
  if (!out.visible_to(v)) return missing();
  return out;
}

}  // namespace tavelo::social
