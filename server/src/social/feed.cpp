#include "social/feed.hpp"

#include <algorithm>
#include <limits>

#include "social/ranking.hpp"

namespace tavelo::social {
namespace {

// The newest N posts among followed authors are all at least as new as the N-th newest of those
// authors' own newest posts: each of the N authors up to that one has a post at least that new.
// So the feed first reads each followed author's newest-post time (one key lookup per follow) to
// find that bound, then reads the followed authors' posts since then, each author's through their
// own index range. With fewer than N authors who posted, the bound does not hold; the feed then
// starts at the oldest of their newest posts and widens the window backwards until the page is
// full or nothing older is left.
//
// The times are read by a subquery per follow, not a join: as a join, a planner may prefer reading
// every user once to a thousand key lookups.
#define TAVELO_RECENT_AUTHORS                                                          \
  "authors AS (SELECT (SELECT u.last_post_at FROM users u WHERE u.id = f.followee_id)" \
  " AS last_post_at FROM follows f WHERE f.follower_id = $1"                           \
  " ORDER BY last_post_at DESC NULLS LAST LIMIT $2)"
#define TAVELO_FOLLOWED_POSTS_SINCE(since)                                 \
  "SELECT p.id FROM follows f JOIN posts p ON p.author_id = f.followee_id" \
  " WHERE f.follower_id = $1 AND p.created_at >= " since " ORDER BY p.created_at DESC, p.id DESC"

// $1 viewer, $2 authors: how many of them posted, and the oldest newest-post among them.
constexpr std::string_view following_bound_sql =
    "WITH " TAVELO_RECENT_AUTHORS " SELECT COUNT(last_post_at), MIN(last_post_at) FROM authors";
// $1 viewer, $2 rows, $3 offset, $4 the oldest time to read.
constexpr std::string_view following_posts_sql = TAVELO_FOLLOWED_POSTS_SINCE("$4") " LIMIT $2 OFFSET $3";

// $1 viewer, $2 candidates per source, $3 the oldest time for posts about events. Sources: the
// newest public posts; the newest posts of followed authors; the newest recent posts about the
// viewer's latest events (registered or organised) and about the latest events at their venues and
// at followed venues. Each source is an index range cut at $2 rows; the features for the score come
// with the candidates.
constexpr std::string_view for_you_candidates_sql =
    "WITH " TAVELO_RECENT_AUTHORS ","
    " my_events AS ("
    "  SELECT id FROM (SELECT a.event_id AS id FROM attendees a WHERE a.user_id = $1"
    "   ORDER BY a.created_at DESC LIMIT $2) registered"
    "  UNION SELECT id FROM (SELECT e.id FROM events e WHERE e.owner_id = $1"
    "   ORDER BY e.start_at DESC LIMIT $2) organised),"
    " my_venues AS ("
    "  SELECT e.venue_id AS id FROM events e WHERE e.id IN (SELECT id FROM my_events) AND e.venue_id IS NOT NULL"
    "  UNION SELECT vf.venue_id FROM venue_follows vf WHERE vf.user_id = $1),"
    " venue_events AS ("
    "  SELECT id FROM (SELECT e.id FROM events e WHERE e.venue_id IN (SELECT id FROM my_venues)"
    "   ORDER BY e.start_at DESC, e.id DESC LIMIT $2) latest),"
    " candidates AS ("
    "  SELECT id FROM (SELECT id FROM posts WHERE is_public = 1 ORDER BY created_at DESC, id DESC LIMIT $2) recent"
    "  UNION SELECT id FROM ("
    TAVELO_FOLLOWED_POSTS_SINCE("(SELECT MIN(last_post_at) FROM authors)") " LIMIT $2) followed"
    "  UNION SELECT id FROM (SELECT p.id FROM posts p"
    "   WHERE p.event_id IN (SELECT id FROM my_events UNION SELECT id FROM venue_events) AND p.created_at >= $3"
    "   AND (p.is_public = 1 OR p.author_id = $1"
    "    OR EXISTS (SELECT 1 FROM follows f WHERE f.follower_id = $1 AND f.followee_id = p.author_id))"
    "   ORDER BY p.created_at DESC, p.id DESC LIMIT $2) nearby)"
    " SELECT p.id, p.created_at, p.like_count, p.comment_count, p.author_id, p.is_public,"
    "  CASE WHEN EXISTS (SELECT 1 FROM follows f WHERE f.follower_id = $1 AND f.followee_id = p.author_id)"
    "  THEN 1 ELSE 0 END,"
    "  CASE WHEN p.event_id IN (SELECT id FROM my_events) THEN 1 ELSE 0 END,"
    "  CASE WHEN p.event_id IN (SELECT id FROM venue_events) THEN 1 ELSE 0 END"
    " FROM posts p WHERE p.id IN (SELECT id FROM candidates)";
#undef TAVELO_FOLLOWED_POSTS_SINCE
#undef TAVELO_RECENT_AUTHORS

// Enough candidates per source that the first pages are a real mix, whatever the page size.
constexpr std::int64_t min_candidates_per_source = 100;
// Posts about the viewer's events and places are news for about a month; older ones come in only as
// recent public posts do.
constexpr std::int64_t event_posts_window_ms = 30LL * 24 * 3'600'000;
// The first widening of the following feed's window goes back at least this far.
constexpr std::int64_t min_widening_ms = 3'600'000;
// Before this (about 1990) a window is simply opened all the way.
constexpr std::int64_t oldest_widening_ms = 631'152'000'000;

}  // namespace

result<std::vector<std::int64_t>> following_feed(store::connection& conn, const viewer& v, const page_request& page,
                                                 std::int64_t now_ms) {
  std::vector<std::int64_t> ids;
  if (page.beyond_end()) return ids;
  const std::int64_t rows = page.limit + 1;
  const std::int64_t needed = page.offset() + rows;
  auto bound = conn.query(following_bound_sql, {v.user_id, needed});
  if (!bound) return std::unexpected(bound.error());
  const auto& b = bound->first();
  if (b.integer(0) == 0) return ids;
  const bool exact = b.integer(0) == needed;
  std::int64_t since = b.integer(1);
  for (;;) {
    auto found = conn.query(following_posts_sql, {v.user_id, rows, page.offset(), since});
    if (!found) return std::unexpected(found.error());
    const bool full = static_cast<std::int64_t>(found->rows.size()) == rows;
    if (exact || full || since == std::numeric_limits<std::int64_t>::min()) {
      for (const auto& r : found->rows) ids.push_back(r.integer(0));
      return ids;
    }
    // Twice as far back each time: the rows read stay within about twice what the page needs.
    const std::int64_t earlier = now_ms - 2 * std::max(now_ms - since, min_widening_ms);
    since = earlier < oldest_widening_ms ? std::numeric_limits<std::int64_t>::min() : earlier;
  }
}

result<std::vector<std::int64_t>> for_you_feed(store::connection& conn, const viewer& v, const page_request& page,
                                               std::int64_t now_ms) {
  std::vector<std::int64_t> ids;
  if (page.beyond_end()) return ids;
  const std::int64_t wanted = page.offset() + page.limit + 1;
  auto found = conn.query(for_you_candidates_sql,
                          {v.user_id, std::max(min_candidates_per_source, wanted), now_ms - event_posts_window_ms});
  if (!found) return std::unexpected(found.error());

  std::vector<ranking_candidate> candidates;
  candidates.reserve(found->rows.size());
  for (const auto& r : found->rows) {
    const bool followed = r.boolean(6);
    // Posts about the viewer's events may be private to their authors' followers.
    const bool visible = r.boolean(5) || r.integer(4) == v.user_id || followed || v.is_admin;
    if (!visible) continue;
    candidates.push_back(
        {r.integer(0), r.integer(1), r.integer(2), r.integer(3), followed, r.boolean(7), r.boolean(8)});
  }
  rank_candidates(candidates, now_ms);
  for (auto i = static_cast<std::size_t>(page.offset());
       i < candidates.size() && ids.size() < std::size_t(page.limit + 1); ++i) {
    ids.push_back(candidates[i].id);
  }
  return ids;
}

}  // namespace tavelo::social
