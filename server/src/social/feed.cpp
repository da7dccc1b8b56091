#include "social/feed.hpp"

#include <algorithm>
#include <limits>

#include "social/ranking.hpp"

namespace tavelo::social {
namespace {

// The newest N posts among followed authors all come from the N authors whose own newest post is
// newest, and are all at least as new as the newest post of the N-th of them: each of those N
// authors has a post at least that new. So the feed reads each followed author's newest-post time
// (one key lookup per follow), keeps the N best, and reads only those authors' posts since the N-th
// one's newest, each author's through their own index range. With fewer than N authors who posted
// the bound does not hold; the feed then widens the window backwards over all followed authors
// until the page is full or nothing older is left.
//
// Deleted posts and the posts of blocked people are left out here, where pages are cut, so that a
// page is never short. The times are read by a subquery per follow, not a join: as a join, a planner may prefer reading
// every user once to a thousand key lookups. Likewise the posts are read for a list of authors, not
// joined to them: SQLite may otherwise first read every post into a Bloom filter for the join.
#define TAVELO_RECENT_AUTHORS                                                                                \
  "authors AS (SELECT f.followee_id AS id,"                                                                  \
  " (SELECT u.last_post_at FROM users u WHERE u.id = f.followee_id AND u.status = 'active') AS last_post_at" \
  " FROM follows f WHERE f.follower_id = $1 ORDER BY last_post_at DESC NULLS LAST LIMIT $2)"
#define TAVELO_RECENT_AUTHORS_POSTS                                                                        \
  "SELECT p.id, p.created_at FROM posts p"                                                                 \
  " WHERE p.author_id IN (SELECT id FROM authors WHERE last_post_at IS NOT NULL) AND p.deleted_at IS NULL" \
  " AND p.created_at >= (SELECT MIN(last_post_at) FROM authors)"                                           \
  " ORDER BY p.created_at DESC, p.id DESC"

// $1 viewer, $2 authors, $3 rows, $4 offset. One row per post of the page, each with how many of
// the authors posted and since when; a single row without a post when the page is empty.
constexpr std::string_view following_sql =
    "WITH " TAVELO_RECENT_AUTHORS
    ","
    " stats AS (SELECT COUNT(last_post_at) AS posted, MIN(last_post_at) AS since FROM authors),"
    " page AS (" TAVELO_RECENT_AUTHORS_POSTS
    " LIMIT $3 OFFSET $4)"
    " SELECT s.posted, s.since, page.id FROM stats s LEFT JOIN page ON 1 = 1"
    " ORDER BY page.created_at DESC, page.id DESC";
// $1 viewer, $2 rows, $3 offset, $4 the oldest time to read: the widened window.
constexpr std::string_view following_since_sql =
    "SELECT p.id FROM follows f JOIN posts p ON p.author_id = f.followee_id JOIN users u ON u.id = f.followee_id"
    " WHERE f.follower_id = $1 AND p.created_at >= $4 AND p.deleted_at IS NULL AND u.status = 'active'"
    " ORDER BY p.created_at DESC, p.id DESC LIMIT $2 OFFSET $3";

// $1 viewer, $2 candidates per source, $3 the oldest time for posts about events. Sources: the
// newest public posts; the newest posts of the followed authors who posted last; the newest recent
// posts about the viewer's latest events (registered or organised) and about the latest events at
// their venues and at followed venues. Each source is an index range cut at $2 rows; the features
// for the score come with the candidates.
constexpr std::string_view for_you_candidates_sql =
    "WITH " TAVELO_RECENT_AUTHORS
    ","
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
    "  SELECT id FROM (SELECT id FROM posts WHERE is_public = 1 AND deleted_at IS NULL"
    "   ORDER BY created_at DESC, id DESC LIMIT $2) recent"
    "  UNION SELECT id FROM (" TAVELO_RECENT_AUTHORS_POSTS
    " LIMIT $2) followed"
    "  UNION SELECT id FROM (SELECT p.id FROM posts p"
    "   WHERE p.event_id IN (SELECT id FROM my_events UNION SELECT id FROM venue_events) AND p.created_at >= $3"
    "   AND p.deleted_at IS NULL"
    "   AND (p.is_public = 1 OR p.author_id = $1"
    "    OR EXISTS (SELECT 1 FROM follows f WHERE f.follower_id = $1 AND f.followee_id = p.author_id))"
    "   ORDER BY p.created_at DESC, p.id DESC LIMIT $2) nearby)"
    " SELECT p.id, p.created_at, p.like_count, p.comment_count, p.author_id, p.is_public,"
    "  CASE WHEN EXISTS (SELECT 1 FROM follows f WHERE f.follower_id = $1 AND f.followee_id = p.author_id)"
    "  THEN 1 ELSE 0 END,"
    "  CASE WHEN p.event_id IN (SELECT id FROM my_events) THEN 1 ELSE 0 END,"
    "  CASE WHEN p.event_id IN (SELECT id FROM venue_events) THEN 1 ELSE 0 END"
    " FROM posts p WHERE p.id IN (SELECT id FROM candidates)"
    " AND EXISTS (SELECT 1 FROM users u WHERE u.id = p.author_id AND u.status = 'active')";
#undef TAVELO_RECENT_AUTHORS_POSTS
#undef TAVELO_RECENT_AUTHORS

// Three times a first page from each source: enough for a real mix, few enough to score quickly.
constexpr std::int64_t min_candidates_per_source = 60;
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
  auto found = conn.query(following_sql, {v.user_id, needed, rows, page.offset()});
  if (!found) return std::unexpected(found.error());
  const auto& first = found->first();
  const std::int64_t posted = first.integer(0);
  for (const auto& r : found->rows) {
    if (!r.is_null(2)) ids.push_back(r.integer(2));
  }
  if (posted == 0 || posted == needed || static_cast<std::int64_t>(ids.size()) == rows) return ids;

  std::int64_t since = first.integer(1);
  for (;;) {
    // Twice as far back each time: the rows read stay within about twice what the page needs.
    const std::int64_t earlier = now_ms - 2 * std::max(now_ms - since, min_widening_ms);
    since = earlier < oldest_widening_ms ? std::numeric_limits<std::int64_t>::min() : earlier;
    auto wider = conn.query(following_since_sql, {v.user_id, rows, page.offset(), since});
    if (!wider) return std::unexpected(wider.error());
    const bool full = static_cast<std::int64_t>(wider->rows.size()) == rows;
    if (full || since == std::numeric_limits<std::int64_t>::min()) {
      ids.clear();
      for (const auto& r : wider->rows) ids.push_back(r.integer(0));
      return ids;
    }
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
