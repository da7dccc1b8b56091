/*
 * Keeps a short search history per user and reads it back beside people the user might follow.
 * record_recent folds the text into a key, then writes and trims inside one transaction;
 * suggestions only reads, with one query for each list. Writing, trimming and listing share the
 * order newest time first, then highest id, so the rows listed are always among the rows kept.
 */
#include "search/suggestions.hpp"

#include <fmt/format.h>

#include "search/fold.hpp"
#include "search/search_query.hpp"

namespace tavelo::search {
namespace {

// Mutual follows are counted over the caller's most recent follows only, so the cost stays bounded
// for somebody who follows thousands.
constexpr std::int64_t follows_considered = 200;

// The conflict clause needs a unique index on (user_id, query_key). A repeated search keeps its
// row and id and takes the new spelling, time and display name; repeating it without a display
// name clears the old one.
constexpr std::string_view upsert_recent_sql =
    "INSERT INTO recent_searches (user_id, query, query_key, display_name, searched_at) VALUES ($1, $2, $3, $4, $5)"
    " ON CONFLICT (user_id, query_key) DO UPDATE SET query = excluded.query, display_name = excluded.display_name,"
    " searched_at = excluded.searched_at";
// With 20 rows kept, a 21st distinct search pushes out the one with the oldest searched_at. The id
// breaks ties between equal times.
constexpr std::string_view trim_recent_sql =
    "DELETE FROM recent_searches WHERE user_id = $1 AND id NOT IN"
    " (SELECT id FROM recent_searches WHERE user_id = $1 ORDER BY searched_at DESC, id DESC LIMIT $2)";
constexpr std::string_view recent_sql =
    "SELECT id, query, display_name FROM recent_searches WHERE user_id = $1"
    " ORDER BY searched_at DESC, id DESC LIMIT $2";
// The inner query takes the caller's latest follows ($3 of them), and the join yields one row per
// person those people follow. If the caller follows A and B and both follow D, D gets a count of
// 2. The caller is excluded because followed people may follow back, and NOT EXISTS checks all of
// the caller's follows, not just the latest ones. $2 limits the final list.
constexpr std::string_view mutual_sql =
    "SELECT u.id, u.first_name, u.last_name, u.user_name, u.avatar_url, COUNT(*) AS mutual"
    " FROM (SELECT followee_id FROM follows WHERE follower_id = $1 ORDER BY created_at DESC LIMIT $3) mine"
    " JOIN follows theirs ON theirs.follower_id = mine.followee_id"
    " JOIN users u ON u.id = theirs.followee_id"
    " WHERE theirs.followee_id <> $1 AND u.status = 'active'"
    " AND NOT EXISTS (SELECT 1 FROM follows f WHERE f.follower_id = $1 AND f.followee_id = theirs.followee_id)"
    " GROUP BY u.id, u.first_name, u.last_name, u.user_name, u.avatar_url"
    " ORDER BY mutual DESC, u.id LIMIT $2";

nlohmann::json text_or_null(const store::row& r, std::size_t i) {
  return r.is_null(i) ? nlohmann::json(nullptr) : nlohmann::json(r.text(i));
}

}  // namespace

result<void> record_recent(store::connection& conn, std::int64_t user_id, const std::string& query,
                           const std::optional<std::string>& display_name, std::int64_t now_ms) {
  if (query.size() > max_query_bytes) {
    return fail(status::bad_request, fmt::format("Field 'query' must be at most {} characters", max_query_bytes));
  }
  if (display_name && display_name->size() > max_display_name_bytes) {
    return fail(status::bad_request,
                fmt::format("Field 'displayName' must be at most {} characters", max_display_name_bytes));
  }
  // The key only decides which searches are the same; the text is stored as it was typed. Folding
  // comes after the size checks, so it works on bounded input.
  const std::string key = fold(query);
  if (key.empty()) return fail(status::bad_request, "Field 'query' must hold a letter or a digit");
  // The upsert and the trim share a transaction, and an error in either returns before the commit.
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto written = conn.query(upsert_recent_sql, {user_id, query, key, store::nullable(display_name), now_ms});
  if (!written) return std::unexpected(written.error());
  auto trimmed = conn.query(trim_recent_sql, {user_id, recent_searches_kept});
  if (!trimmed) return std::unexpected(trimmed.error());
  return tx->commit();
}

result<nlohmann::json> suggestions(store::connection& conn, std::int64_t user_id) {
  auto recent = conn.query(recent_sql, {user_id, recent_searches_listed});
  if (!recent) return std::unexpected(recent.error());
  auto mutual = conn.query(mutual_sql, {user_id, mutual_suggestions_listed, follows_considered});
  if (!mutual) return std::unexpected(mutual.error());
  nlohmann::json searches = nlohmann::json::array();
  // Values are read by position, so the indexes here and below must follow the column order of
  // recent_sql and mutual_sql.
  for (const auto& r : recent->rows) {
    searches.push_back({{"id", r.integer(0)}, {"query", r.text(1)}, {"displayName", text_or_null(r, 2)}});
  }
  nlohmann::json people = nlohmann::json::array();
  for (const auto& r : mutual->rows) {
    people.push_back({{"id", r.integer(0)},
                      {"firstName", text_or_null(r, 1)},
                      {"lastName", text_or_null(r, 2)},
                      {"userName", text_or_null(r, 3)},
                      {"avatar", r.is_null(4) ? nlohmann::json(nullptr) : nlohmann::json{{"url", r.text(4)}}},
                      {"mutualCount", r.integer(5)}});
  }
  return nlohmann::json{{"recentSearches", std::move(searches)}, {"mutualFollowSuggestions", std::move(people)}};
}

}  // namespace tavelo::search
