/*
 * Stores who follows whom and reads the follow lists. A change runs in one transaction: check that
 * the target exists, insert or delete the follow row through change_row, and step the counters on
 * both ends only when a row really changed. The queries go through the connection the transaction
 * was begun on, and each failure returns before commit. The lists read the user's counters first,
 * which also gives the 404, then a capped number of rows joined to users or venues.
 */
#include "social/follows.hpp"
#include "notifications/notices.hpp"

#include <fmt/format.h>

namespace tavelo::social {
namespace {

// A list is for looking through, not for exporting; the totals stay exact beyond it.
constexpr std::int64_t max_follows_listed = 200;

constexpr std::string_view user_counts_sql = "SELECT follower_count, following_count FROM users WHERE id = $1";
constexpr std::string_view venue_exists_sql = "SELECT 1 FROM venues WHERE id = $1";
// A second follow hits the conflict and affects no rows, which change_row reports as no change.
constexpr std::string_view insert_user_follow_sql =
    "INSERT INTO follows (follower_id, followee_id, created_at) VALUES ($1, $2, $3)"
    " ON CONFLICT (follower_id, followee_id) DO NOTHING";
constexpr std::string_view delete_user_follow_sql = "DELETE FROM follows WHERE follower_id = $1 AND followee_id = $2";
constexpr std::string_view insert_venue_follow_sql =
    "INSERT INTO venue_follows (user_id, venue_id, created_at) VALUES ($1, $2, $3)"
    " ON CONFLICT (user_id, venue_id) DO NOTHING";
constexpr std::string_view delete_venue_follow_sql = "DELETE FROM venue_follows WHERE user_id = $1 AND venue_id = $2";
// The addition happens in the UPDATE, so two followers arriving together both count; RETURNING
// gives the total after this step.
constexpr std::string_view add_followers_sql =
    "UPDATE users SET follower_count = follower_count + $2 WHERE id = $1 RETURNING follower_count";
constexpr std::string_view add_following_sql = "UPDATE users SET following_count = following_count + $2 WHERE id = $1";
constexpr std::string_view add_venue_followers_sql =
    "UPDATE venues SET follower_count = follower_count + $2 WHERE id = $1 RETURNING follower_count";
constexpr std::string_view user_followers_sql = "SELECT follower_count FROM users WHERE id = $1";
constexpr std::string_view venue_followers_sql = "SELECT follower_count FROM venues WHERE id = $1";

// person_json reads these columns by position, so the two must change together.
#define TAVELO_PERSON_COLUMNS "SELECT u.id, u.first_name, u.last_name, u.user_name, u.avatar_url, u.is_verified"
// The id breaks ties between follows with the same created_at, which keeps the order and the cut
// at the limit stable.
constexpr std::string_view followers_sql = TAVELO_PERSON_COLUMNS
    " FROM follows f JOIN users u ON u.id = f.follower_id WHERE f.followee_id = $1"
    " ORDER BY f.created_at DESC, f.follower_id DESC LIMIT $2";
constexpr std::string_view followed_users_sql = TAVELO_PERSON_COLUMNS
    " FROM follows f JOIN users u ON u.id = f.followee_id WHERE f.follower_id = $1"
    " ORDER BY f.created_at DESC, f.followee_id DESC LIMIT $2";
#undef TAVELO_PERSON_COLUMNS
constexpr std::string_view followed_venues_sql =
    "SELECT v.id, v.name, v.media_key FROM venue_follows f JOIN venues v ON v.id = f.venue_id WHERE f.user_id = $1"
    " ORDER BY f.created_at DESC, f.venue_id DESC LIMIT $2";

result<store::query_result> run(store::connection& conn, std::string_view sql,
                                std::initializer_list<store::value> params) {
  return conn.query(sql, params);
}

nlohmann::json text_or_null(const store::row& r, std::size_t i) {
  return r.is_null(i) ? nlohmann::json(nullptr) : nlohmann::json(r.text(i));
}

// Missing names and avatars go out as null, so the keys are the same for each person.
nlohmann::json person_json(const store::row& r) {
  return {{"id", r.integer(0)},
          {"firstName", text_or_null(r, 1)},
          {"lastName", text_or_null(r, 2)},
          {"userName", text_or_null(r, 3)},
          {"avatarUrl", text_or_null(r, 4)},
          {"isVerified", r.boolean(5)}};
}

// An empty result becomes the 404 here, so callers may read the row's two counts without checking.
result<store::row> user_counts(store::connection& conn, std::int64_t user_id) {
  auto found = conn.query(user_counts_sql, {user_id});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return fail(status::not_found, fmt::format("User {} not found", user_id));
  return found->first();
}

// The follow row decides; the counters follow it only when it really changed.
result<bool> change_row(store::connection& conn, bool follow, std::string_view insert_sql, std::string_view delete_sql,
                        std::int64_t follower_id, std::int64_t target_id, std::int64_t now_ms) {
  // Both statements take the follower as $1 and the target as $2; only the insert needs the time.
  auto changed = follow ? run(conn, insert_sql, {follower_id, target_id, now_ms})
                        : run(conn, delete_sql, {follower_id, target_id});
  if (!changed) return std::unexpected(changed.error());
  return changed->affected == 1;
}

// Takes the whole result so that a query can be passed straight in, its error included. No row
// here means the user or venue found earlier in the transaction is gone, which is reported as an
// internal error rather than a 404.
result<std::int64_t> first_integer(result<store::query_result> rows) {
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return fail(status::internal, "followed row vanished during the follow");
  return rows->first().integer(0);
}

}  // namespace

result<follow_state> set_user_follow(store::connection& conn, std::int64_t follower_id, std::int64_t user_id,
                                     bool follow, std::int64_t now_ms) {
  // The counter updates below rely on this too: they compare the two ids and expect them to
  // differ.
  if (user_id == follower_id) return fail(status::bad_request, "You cannot follow yourself");
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  // Only existence matters here; the total sent back is read later, after the change.
  if (auto target = user_counts(conn, user_id); !target) return std::unexpected(target.error());
  auto changed = change_row(conn, follow, insert_user_follow_sql, delete_user_follow_sql, follower_id, user_id, now_ms);
  if (!changed) return std::unexpected(changed.error());

  result<std::int64_t> followers = 0;
  if (*changed) {
    // Following someone with 5 followers gives 6, unfollowing gives 4.
    const std::int64_t step = follow ? 1 : -1;
    // Two users following each other at once lock the same two rows: always in id order, so
    // neither waits on the other in a circle.
    auto count_follower = [&]() -> result<void> {
      auto done = run(conn, add_following_sql, {follower_id, step});
      if (!done) return std::unexpected(done.error());
      return {};
    };
    // If 3 follows 8, row 3 is updated here and row 8 after it. If 8 follows 3, this is skipped,
    // row 3 is updated first as the followed user and row 8 last. Both lock 3 before 8. The ids
    // differ, so exactly one of the two blocks runs.
    if (follower_id < user_id) {
      if (auto done = count_follower(); !done) return std::unexpected(done.error());
    }
    followers = first_integer(run(conn, add_followers_sql, {user_id, step}));
    if (!followers) return std::unexpected(followers.error());
    if (follower_id > user_id) {
      if (auto done = count_follower(); !done) return std::unexpected(done.error());
    }
  } else {
    followers = first_integer(run(conn, user_followers_sql, {user_id}));
    if (!followers) return std::unexpected(followers.error());
  }
  // A notice is raised only for a new follow, not for a repeat or an unfollow. It comes before
  // commit, so when it fails the follow is not committed either.
  auto told = *changed && follow ? notifications::raise(conn,
                                                        {notifications::kind::follow,
                                                         user_id,
                                                         follower_id,
                                                         {notifications::subject_kind::user, follower_id},
                                                         {}},
                                                        now_ms)
                                 : result<void>{};
  if (!told) return std::unexpected(told.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  // The wanted state holds whether or not a row changed, so the flag passed in is the answer.
  return follow_state{follow, *followers};
}

result<follow_state> set_venue_follow(store::connection& conn, std::int64_t follower_id, std::int64_t venue_id,
                                      bool follow, std::int64_t now_ms) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  // Checked first so that an unknown venue gives a 404 before any row is written.
  auto venue = run(conn, venue_exists_sql, {venue_id});
  if (!venue) return std::unexpected(venue.error());
  if (venue->empty()) return fail(status::not_found, fmt::format("Venue {} not found", venue_id));
  auto changed =
      change_row(conn, follow, insert_venue_follow_sql, delete_venue_follow_sql, follower_id, venue_id, now_ms);
  if (!changed) return std::unexpected(changed.error());

  result<std::int64_t> followers = 0;
  if (*changed) {
    const std::int64_t step = follow ? 1 : -1;
    // Venue row before user row, in every venue follow: no circle of waits.
    followers = first_integer(run(conn, add_venue_followers_sql, {venue_id, step}));
    if (!followers) return std::unexpected(followers.error());
    // following_count is shared by users and venues: following 3 people and 2 venues makes it 5.
    if (auto done = run(conn, add_following_sql, {follower_id, step}); !done) return std::unexpected(done.error());
  } else {
    followers = first_integer(run(conn, venue_followers_sql, {venue_id}));
    if (!followers) return std::unexpected(followers.error());
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return follow_state{follow, *followers};
}

result<nlohmann::json> list_followers(store::connection& conn, std::int64_t user_id) {
  auto counts = user_counts(conn, user_id);
  if (!counts) return std::unexpected(counts.error());
  // The total comes from the counter, not from these rows: with 1,000 followers the answer says
  // 1000 and lists 200 people.
  auto rows = run(conn, followers_sql, {user_id, max_follows_listed});
  if (!rows) return std::unexpected(rows.error());
  nlohmann::json people = nlohmann::json::array();
  for (const auto& r : rows->rows) people.push_back(person_json(r));
  return nlohmann::json{{"totalFollowers", counts->integer(0)}, {"userFollowers", std::move(people)}};
}

result<nlohmann::json> list_following(store::connection& conn, std::int64_t user_id, const media::public_urls& urls) {
  auto counts = user_counts(conn, user_id);
  if (!counts) return std::unexpected(counts.error());
  // The limit applies to each list separately, so up to 200 users and 200 venues come back, while
  // totalFollowing covers both kinds together.
  auto users = run(conn, followed_users_sql, {user_id, max_follows_listed});
  if (!users) return std::unexpected(users.error());
  auto venues = run(conn, followed_venues_sql, {user_id, max_follows_listed});
  if (!venues) return std::unexpected(venues.error());
  nlohmann::json people = nlohmann::json::array();
  for (const auto& r : users->rows) people.push_back(person_json(r));
  nlohmann::json places = nlohmann::json::array();
  for (const auto& r : venues->rows) {
    places.push_back({{"id", r.integer(0)}, {"name", r.text(1)}, {"logoUrl", urls.venue_logo(r.text(2))}});
  }
  return nlohmann::json{{"totalFollowing", counts->integer(1)},
                        {"followingUsers", std::move(people)},
                        {"followingVenues", std::move(places)}};
}

}  // namespace tavelo::social
