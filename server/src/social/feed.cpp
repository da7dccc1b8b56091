#include "social/feed.hpp"

#include <algorithm>
#include <limits>

#include "social/ranking.hpp"

namespace tavelo::social {
namespace {

// The newest N posts among followed authors can only come from the N authors whose own newest post
// is newest: each of them has a post at least as new as the N-th author's newest, so every post
// among the newest N is at least that new too. So the feed reads the viewer's follows joined to each
// author's newest-post time, keeps the N best, and reads only those authors' posts since the N-th
// one's newest. With fewer than N such authors that bound does not hold; the feed then starts there
// and widens the window backwards until the page is full or nothing older is left.
#define TAVELO_RECENT_AUTHORS                                                                   \
  "authors AS (SELECT u.id, u.last_post_at FROM follows f JOIN users u ON u.id = f.followee_id" \
  " WHERE f.follower_id = $1 AND u.last_post_at IS NOT NULL"                                    \
  " ORDER BY u.last_post_at DESC, u.last_post_id DESC LIMIT $2)"
#define TAVELO_RECENT_AUTHOR_POSTS                                 \
  "SELECT p.id FROM authors a JOIN posts p ON p.author_id = a.id"  \
  " WHERE p.created_at >= (SELECT MIN(last_post_at) FROM authors)" \
  " ORDER BY p.created_at DESC, p.id DESC"

// $1 viewer, $2 authors to read: how many there are, and the oldest newest-post among them.
constexpr std::string_view following_authors_sql =
    "WITH " TAVELO_RECENT_AUTHORS " SELECT COUNT(*), MIN(last_post_at) FROM authors";
// $1 viewer, $2 authors to read, $3 rows, $4 offset, $5 the oldest time to read.
constexpr std::string_view following_posts_sql =
    "WITH " TAVELO_RECENT_AUTHORS
    " SELECT p.id FROM authors a JOIN posts p ON p.author_id = a.id WHERE p.created_at >= $5"
    " ORDER BY p.created_at DESC, p.id DESC LIMIT $3 OFFSET $4";

// $1 viewer, $2 candidates per source. Sources: the newest public posts; the newest posts of the
// followed authors who posted last; the newest posts about the viewer's latest events (registered
// or organised) and about the latest events at their venues and at followed venues. Each source is
// an index range cut at $2 rows; the features for the score come with the candidates.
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
    "  SELECT id FROM (SELECT id FROM posts WHERE is_public = 1 ORDER BY created_at DESC, id DESC LIMIT $2) recent"
    "  UNION SELECT id FROM (" TAVELO_RECENT_AUTHOR_POSTS
    " LIMIT $2) followed"
    "  UNION SELECT id FROM (SELECT p.id FROM posts p"
    "   WHERE p.event_id IN (SELECT id FROM my_events UNION SELECT id FROM venue_events)"
    "   AND (p.is_public = 1 OR p.author_id = $1"
    "    OR EXISTS (SELECT 1 FROM follows f WHERE f.follower_id = $1 AND f.followee_id = p.author_id))"
    "   ORDER BY p.created_at DESC, p.id DESC LIMIT $2) nearby)"
    " SELECT p.id, p.created_at, p.like_count, p.comment_count, p.author_id, p.is_public,"
    "  CASE WHEN EXISTS (SELECT 1 FROM follows f WHERE f.follower_id = $1 AND f.followee_id = p.author_id)"
    "  THEN 1 ELSE 0 END,"
    "  CASE WHEN p.event_id IN (SELECT id FROM my_events) THEN 1 ELSE 0 END,"
    "  CASE WHEN p.event_id IN (SELECT id FROM venue_events) THEN 1 ELSE 0 END"
    " FROM posts p WHERE p.id IN (SELECT id FROM candidates)";
#undef TAVELO_RECENT_AUTHOR_POSTS
#undef TAVELO_RECENT_AUTHORS

// Enough candidates per source that the first pages are a real mix, whatever the page size.
constexpr std::int64_t min_candidates_per_source = 100;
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
  const std::int64_t wanted_authors = page.offset() + rows;
  auto authors = conn.query(following_authors_sql, {v.user_id, wanted_authors});
  if (!authors) return std::unexpected(authors.error());
  const auto& a = authors->first();
  if (a.integer(0) == 0) return ids;
  std::int64_t since = a.integer(1);
  const bool exact = a.integer(0) == wanted_authors;
  for (;;) {
    auto found = conn.query(following_posts_sql, {v.user_id, wanted_authors, rows, page.offset(), since});
    if (!found) return std::unexpected(found.error());
    const bool full = static_cast<std::int64_t>(found->rows.size()) == rows;
    if (exact || full || since == std::numeric_limits<std::int64_t>::min()) {
      for (const auto& r : found->rows) ids.push_back(r.integer(0));
      return ids;
    }
    // Twice as far back each time: the rows read stay within twice what the page needs.
    const std::int64_t earlier = now_ms - 2 * std::max(now_ms - since, min_widening_ms);
    since = earlier < oldest_widening_ms ? std::numeric_limits<std::int64_t>::min() : earlier;
  }
}

result<std::vector<std::int64_t>> for_you_feed(store::connection& conn, const viewer& v, const page_request& page,
                                               std::int64_t now_ms) {
  std::vector<std::int64_t> ids;
  if (page.beyond_end()) return ids;
  const std::int64_t wanted = page.offset() + page.limit + 1;
  auto found = conn.query(for_you_candidates_sql, {v.user_id, std::max(min_candidates_per_source, wanted)});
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
