#include "search/search_query.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <utility>

#include "events/event_status.hpp"
#include "search/fold.hpp"
#include "search/ranking.hpp"
#include "search/search_index.hpp"

namespace tavelo::search {
namespace {

// Matches read from the index per pass before ranking: enough that the best of a common word are
// among them, few enough that ranking stays within a millisecond.
constexpr std::int64_t max_candidates_per_pass = 200;
// The rows a search folds before it reads: every change a person makes between two keystrokes,
// while a backlog (a migration over an existing database, a bulk import) drains over many
// searches instead of holding one of them for minutes.
constexpr std::int64_t max_folded_per_search = 2000;

// Who may be found. The caller ($2) sees every active person, every venue, and the events that are
// public, under way or done and not rejected in review, plus their own and their teams' events,
// drafts and rejected ones included.
#define TAVELO_VISIBLE_PERSON "u.status = 'active'"
#define TAVELO_VISIBLE_VENUE "v.id IS NOT NULL"
#define TAVELO_PUBLIC_EVENT \
  "e.is_public = 1 AND e.status IN ('published', 'active', 'finished') AND " TAVELO_EVENT_NOT_REJECTED("e.")
#define TAVELO_VISIBLE_EVENT                        \
  "e.deleted_at IS NULL AND ((" TAVELO_PUBLIC_EVENT \
  ") OR e.owner_id = $2"                            \
  " OR EXISTS (SELECT 1 FROM event_members m WHERE m.event_id = e.id AND m.user_id = $2))"

// search_fts($1) is the word index on both databases (see the 0020 migrations). Only the public
// columns of each kind are read.
constexpr std::string_view candidates_sql =
    "SELECT d.kind, d.ref_id, d.name_words, COALESCE(u.follower_count, v.follower_count, e.attendee_count, 0),"
    " CASE WHEN d.kind = 'person' AND EXISTS (SELECT 1 FROM follows f WHERE f.follower_id = $2"
    "   AND f.followee_id = d.ref_id) THEN 1"
    " WHEN d.kind = 'venue' AND EXISTS (SELECT 1 FROM venue_follows vf WHERE vf.user_id = $2"
    "   AND vf.venue_id = d.ref_id) THEN 1"
    " WHEN d.kind = 'event' AND (e.owner_id = $2 OR EXISTS (SELECT 1 FROM attendees a WHERE a.event_id = d.ref_id"
    "   AND a.user_id = $2)) THEN 1 ELSE 0 END,"
    " u.first_name, u.last_name, u.user_name, u.avatar_url, v.name, v.address, v.media_key, e.name, ev.name,"
    " e.media_key, CASE WHEN e.owner_id = $2 OR EXISTS (SELECT 1 FROM event_members m2 WHERE m2.event_id = e.id"
    "   AND m2.user_id = $2) THEN 1 ELSE 0 END"
    " FROM search_fts($1) hit JOIN search_documents d ON d.id = hit.rowid"
    " LEFT JOIN users u ON d.kind = 'person' AND u.id = d.ref_id"
    " LEFT JOIN venues v ON d.kind = 'venue' AND v.id = d.ref_id"
    " LEFT JOIN events e ON d.kind = 'event' AND e.id = d.ref_id"
    " LEFT JOIN venues ev ON ev.id = e.venue_id"
    " WHERE (u.id IS NOT NULL AND " TAVELO_VISIBLE_PERSON ") OR (" TAVELO_VISIBLE_VENUE
    ")"
    " OR (e.id IS NOT NULL AND " TAVELO_VISIBLE_EVENT
    ")"
    " LIMIT $3";
#undef TAVELO_VISIBLE_PERSON
#undef TAVELO_VISIBLE_VENUE
#undef TAVELO_VISIBLE_EVENT
#undef TAVELO_PUBLIC_EVENT

enum column : std::size_t {
  kind_col,
  id_col,
  name_words_col,
  popularity_col,
  close_col,
  first_name_col,
  last_name_col,
  user_name_col,
  avatar_col,
  venue_name_col,
  venue_address_col,
  venue_media_col,
  event_name_col,
  event_venue_col,
  event_media_col,
  event_mine_col,
};

nlohmann::json text_or_null(const store::row& r, std::size_t i) {
  return r.is_null(i) ? nlohmann::json(nullptr) : nlohmann::json(r.text(i));
}

nlohmann::json result_json(const store::row& r, const media::public_urls& urls) {
  const std::string kind = r.text(kind_col);
  nlohmann::json out{{"type", kind}, {"id", r.integer(id_col)}};
  if (kind == "person") {
    out["firstName"] = text_or_null(r, first_name_col);
    out["lastName"] = text_or_null(r, last_name_col);
    out["userName"] = text_or_null(r, user_name_col);
    out["avatar"] = r.is_null(avatar_col) ? nlohmann::json(nullptr) : nlohmann::json{{"url", r.text(avatar_col)}};
  } else if (kind == "venue") {
    out["name"] = r.text(venue_name_col);
    out["address"] = text_or_null(r, venue_address_col);
    out["logo"] = {{"url", urls.venue_logo(r.text(venue_media_col))}};
  } else {
    out["name"] = r.text(event_name_col);
    out["venueName"] = text_or_null(r, event_venue_col);
    out["flyer"] = {{"url", urls.event_flyer(r.text(event_media_col))}};
    // The caller runs it: the interface opens its workspace rather than its page.
    out["isMine"] = r.integer(event_mine_col) != 0;
  }
  return out;
}

std::string index_query(const std::vector<std::string>& words, bool prefixes) {
  std::string q;
  for (const auto& w : words) q += fmt::format("{}{}{}", q.empty() ? "" : " ", w, prefixes ? "*" : "");
  return q;
}

}  // namespace

result<nlohmann::json> run_search(store::connection& conn, std::int64_t viewer_id, std::string_view text,
                                  const media::public_urls& urls) {
  if (text.size() > max_query_bytes) {
    return fail(status::bad_request, fmt::format("A search is at most {} characters", max_query_bytes));
  }
  auto words = fold_words(text);
  if (words.size() > max_query_words) words.resize(max_query_words);
  if (words.empty()) return nlohmann::json{{"results", nlohmann::json::array()}};
  if (auto refreshed = refresh(conn, max_folded_per_search); !refreshed) return std::unexpected(refreshed.error());

  // Whole words first, so that an exact name is among the candidates however many names begin
  // with the same letters; then word beginnings.
  store::query_result rows;
  for (bool prefixes : {false, true}) {
    auto found = conn.query(candidates_sql, {index_query(words, prefixes), viewer_id, max_candidates_per_pass});
    if (!found) return std::unexpected(found.error());
    for (auto& r : found->rows) rows.rows.push_back(std::move(r));
    // Word beginnings rank below whole words: once a screen of names holds every word whole,
    // the second pass could only add results that would not be shown.
    const auto whole = std::ranges::count_if(rows.rows, [&](const store::row& r) {
      return match_score(r.text(name_words_col), words) >= whole_words_score;
    });
    if (static_cast<std::size_t>(whole) >= max_results) break;
  }
  std::vector<candidate> candidates;
  std::set<std::pair<std::string, std::int64_t>> seen;
  for (std::size_t i = 0; i < rows.rows.size(); ++i) {
    const auto& r = rows.rows[i];
    if (!seen.emplace(r.text(kind_col), r.integer(id_col)).second) continue;
    candidates.push_back({r.text(kind_col), r.integer(id_col), r.text(name_words_col), r.integer(popularity_col),
                          r.integer(close_col) != 0, i});
  }
  rank(candidates, words, max_results);
  nlohmann::json results = nlohmann::json::array();
  for (const auto& c : candidates) results.push_back(result_json(rows.rows[c.row], urls));
  return nlohmann::json{{"results", std::move(results)}};
}

}  // namespace tavelo::search
