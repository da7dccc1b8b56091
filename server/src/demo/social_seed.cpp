/*
 * Builds a follow graph, venue follows and posts with likes and comments around one organiser,
 * inside a single transaction. The seeder first loads people, events, venues and attendances into
 * memory, and the later steps draw from those lists with one random generator. Follows and posts
 * are also remembered in maps and sets while they are written. The last step turns these into the
 * counters and last-post columns of the users, so it has to run after all the others.
 */
#include "demo/social_seed.hpp"

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "demo/bulk_insert.hpp"

namespace tavelo::demo {
namespace {

using calendar::day_ms;
using calendar::hour_ms;

// A fixed seed, so that the generator yields the same sequence of numbers on every run.
constexpr std::uint64_t generator_seed = 20240612;
// Enough people for a lively feed, few enough that the demo seeds in a moment.
constexpr std::int64_t social_people = 300;
constexpr std::int64_t post_history_days = 120;
constexpr std::int64_t organiser_posts = 28;
// The number of draws, not of follows: a person drawn twice is followed once, so the organiser may
// end up with fewer.
constexpr std::int64_t organiser_follows = 45;
// Share of the people who follow the organiser.
constexpr double organiser_audience = 0.75;

// Leaves the organiser out, so a person picked from this list is never the organiser. The order by
// id matters too: follow_people makes the first people of the list the popular ones.
constexpr std::string_view people_sql = "SELECT id FROM users WHERE id <> $1 AND role = 'user' ORDER BY id LIMIT $2";
constexpr std::string_view events_sql = "SELECT id, name, start_at FROM events WHERE owner_id = $1 ORDER BY start_at";
constexpr std::string_view venues_sql = "SELECT id FROM venues WHERE owner_id = $1 ORDER BY id";
constexpr std::string_view attendances_sql =
    "SELECT a.user_id, a.event_id FROM attendees a JOIN events e ON e.id = a.event_id WHERE e.owner_id = $1";
constexpr std::string_view insert_post_sql =
    "INSERT INTO posts (author_id, event_id, text, is_public, like_count, comment_count, created_at)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id";
// Overwrites the counters with the totals given, unlike the venue statement below, which adds to
// what is stored.
constexpr std::string_view user_counts_sql =
    "UPDATE users SET follower_count = $2, following_count = $3, last_post_at = $4, last_post_id = $5 WHERE id = $1";
constexpr std::string_view venue_followers_sql = "UPDATE venues SET follower_count = follower_count + $2 WHERE id = $1";

constexpr std::string_view everyday_posts[] = {
    "Best night out in months. My feet hurt and I regret nothing.",
    "Who else is going out this weekend? Looking for recommendations.",
    "That bass line is still stuck in my head.",
    "Brunch, then a nap, then dancing. Perfect Sunday.",
    "New playlist is up. Mostly late-night soul and a little house.",
    "The city looks different from a rooftop at sunset.",
    "Met the nicest people at the bar last night. This is why I go out.",
    "Tip: arrive early, the line gets wild after ten.",
    "Found a tiny jazz spot with the best old-fashioned in town.",
    "Counting down the days to the next one.",
    "Somebody tell me the name of the second song of the night.",
    "Open-air season is finally here!",
};
// Texts about an event, by whether it is still ahead when the post is written.
constexpr std::string_view guest_posts_before[] = {
    "Can't wait for {}!",
    "Got my ticket for {}. Who's coming?",
    "Outfit planning for {} has begun.",
};
constexpr std::string_view guest_posts_after[] = {
    "{} was unreal. Already missing it.",
    "Still thinking about {}. What a crowd.",
    "Photos from {} coming soon.",
};
constexpr std::string_view organiser_posts_before[] = {
    "Announcing {}: doors at eight, dress to impress.",
    "Tickets for {} are moving fast, grab yours this week.",
    "Set times for {} are out. See you on the floor.",
};
constexpr std::string_view organiser_posts_after[] = {
    "Thank you to everyone who came to {}. You made it.",
    "Behind the scenes of {}: two days of setup for one perfect night.",
};
constexpr std::string_view organiser_posts_plain[] = {
    "Scouting new venues this week. Any favourites we should know about?",
    "Our team grew again. Say hi to the new faces at the door!",
    "What should we book next? Jazz, house or something new?",
};
constexpr std::string_view comment_texts[] = {
    "So good!",
    "Count me in.",
    "I was there, incredible night.",
    "Need this in my life.",
    "Saving this.",
    "Who's the DJ?",
    "Best crowd ever.",
    "See you there!",
    "Take me back.",
    "Love this.",
};

struct event_row {
  std::int64_t id;
  std::string name;
  std::int64_t start;
};

// A post kept in memory until all are drawn, so that they can be sorted by time before the first
// is inserted.
struct planned_post {
  std::int64_t author = 0;
  std::optional<std::int64_t> event;
  std::string text;
  bool is_public = true;
  std::int64_t created = 0;
};

class social_seeder {
 public:
  social_seeder(store::connection& conn, std::int64_t organiser, std::int64_t now)
      : conn_(conn), organiser_(organiser), now_(now), rng_(generator_seed) {}

  result<void> run();

 private:
  // Both ends are included, and lo must not be above hi.
  std::int64_t uniform(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
  }
  double chance() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
  // The vector must hold at least one element, as an empty one would ask for a number between 0
  // and -1.
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[static_cast<std::size_t>(uniform(0, static_cast<std::int64_t>(from.size()) - 1))];
  }
  template <std::size_t N>
  std::string_view pick(const std::string_view (&from)[N]) {
    return from[static_cast<std::size_t>(uniform(0, N - 1))];
  }
  // Recent days are busier than old ones.
  std::int64_t recent_moment() {
    // Squaring a number between 0 and 1 pulls it towards 0, which is now. A draw of 0.5 becomes
    // 0.25 of 120 days, so half of all posts fall within the last 30 days. The extra 1 to 600
    // seconds keep each moment before now_.
    const double u = chance();
    return now_ - static_cast<std::int64_t>(u * u * static_cast<double>(post_history_days * day_ms)) -
           uniform(1, 600) * 1000;
  }

  result<void> load();
  result<void> follow_people();
  result<void> follow_venues();
  result<void> write_posts();
  result<void> write_counts();

  // Borrowed from seed_social, whose transaction covers every statement sent through it.
  store::connection& conn_;
  std::int64_t organiser_;
  std::int64_t now_;
  std::mt19937_64 rng_;
  std::vector<std::int64_t> people_;
  std::vector<event_row> events_;
  std::vector<std::int64_t> venues_;
  std::map<std::int64_t, std::vector<std::int64_t>> attended_;  // person -> events
  // A set, so that a pair drawn twice gives one row and is counted once in write_counts.
  std::set<std::pair<std::int64_t, std::int64_t>> follows_;     // (follower, followee)
  // Venue to the number of followers added here, for the venue's own counter.
  std::map<std::int64_t, std::int64_t> venue_followers_;
  // Person to the number of venues followed, which write_counts adds to that person's following
  // count.
  std::map<std::int64_t, std::int64_t> venue_follows_of_;
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> last_post_;  // author -> (at, id)
};

// Fills the lists that the other steps draw from, so it runs first.
result<void> social_seeder::load() {
  auto people = conn_.query(people_sql, {organiser_, social_people});
  if (!people) return std::unexpected(people.error());
  for (const auto& r : people->rows) people_.push_back(r.integer(0));
  auto events = conn_.query(events_sql, {organiser_});
  if (!events) return std::unexpected(events.error());
  for (const auto& r : events->rows) events_.push_back({r.integer(0), r.text(1), r.integer(2)});
  auto venues = conn_.query(venues_sql, {organiser_});
  if (!venues) return std::unexpected(venues.error());
  for (const auto& r : venues->rows) venues_.push_back(r.integer(0));
  auto attended = conn_.query(attendances_sql, {organiser_});
  if (!attended) return std::unexpected(attended.error());
  // Attendees outside the chosen people are dropped, since they write no posts. People who
  // attended nothing get no entry in attended_, which write_posts relies on.
  const std::set<std::int64_t> social(people_.begin(), people_.end());
  for (const auto& r : attended->rows) {
    if (social.contains(r.integer(0))) attended_[r.integer(0)].push_back(r.integer(1));
  }
  return {};
}

// Collects all pairs in follows_ first and writes them afterwards, so that repeated draws are gone
// before any row is sent.
result<void> social_seeder::follow_people() {
  // The bound on the list's size also keeps pick from being called when there are no people.
  for (std::size_t i = 0; i < people_.size() && static_cast<std::int64_t>(i) < organiser_follows; ++i) {
    follows_.emplace(organiser_, pick(people_));
  }
  for (auto person : people_) {
    if (chance() < organiser_audience) follows_.emplace(person, organiser_);
    // A few popular people draw most follows, as in any crowd.
    const std::int64_t count = uniform(3, 30);
    for (std::int64_t k = 0; k < count; ++k) {
      // The cube favours low positions strongly. With 300 people a draw of 0.5 gives 0.125 x 300 =
      // 37.5, position 37, so half of the draws land on the first 38 people. As the draw stays
      // below 1, the position stays below the list's size.
      const double u = chance();
      auto followee = people_[static_cast<std::size_t>(u * u * u * static_cast<double>(people_.size()))];
      // Nobody follows themselves. Together with repeated draws this means that a person may
      // follow fewer people than count.
      if (followee != person) follows_.emplace(person, followee);
    }
  }
  // The number is that of the columns named, and each added row gives its values in the same
  // order.
  bulk_insert rows(conn_, "follows (follower_id, followee_id, created_at)", 3);
  for (const auto& [follower, followee] : follows_) {
    if (auto ok = rows.add({follower, followee, now_ - uniform(1, 300) * day_ms}); !ok) return ok;
  }
  return rows.flush();
}

// Writes the venue follows and tallies them from both sides: by venue for the update below, by
// person for write_counts.
result<void> social_seeder::follow_venues() {
  if (venues_.empty()) return {};
  bulk_insert rows(conn_, "venue_follows (user_id, venue_id, created_at)", 3);
  for (auto person : people_) {
    // About 35 in 100 people follow any venue.
    if (chance() > 0.35) continue;
    // A set, because the same venue can be drawn again: draws of 7, 7 and 9 leave two rows and add
    // two to the person's tally.
    std::set<std::int64_t> chosen;
    for (std::int64_t k = uniform(1, 3); k > 0; --k) chosen.insert(pick(venues_));
    for (auto venue : chosen) {
      if (auto ok = rows.add({person, venue, now_ - uniform(1, 200) * day_ms}); !ok) return ok;
      ++venue_followers_[venue];
      ++venue_follows_of_[person];
    }
  }
  if (auto ok = rows.flush(); !ok) return ok;
  // One update for each venue with its whole tally, instead of one for each follow.
  for (const auto& [venue, count] : venue_followers_) {
    if (auto done = conn_.query(venue_followers_sql, {venue, count}); !done) return std::unexpected(done.error());
  }
  return {};
}

// Works in two passes. The first draws every post of the organiser and the people into a plan; the
// second inserts them in order of time, each with its likes and comments. The counts stored in a
// post are settled before its insert, so the row needs no later update.
result<void> social_seeder::write_posts() {
  std::vector<planned_post> plan;
  for (std::int64_t i = 0; i < organiser_posts; ++i) {
    planned_post p{organiser_, {}, {}, true, recent_moment()};
    if (!events_.empty() && chance() < 0.7) {
      const auto& e = pick(events_);
      p.event = e.id;
      // Compares with the time of the post, not with now. A post from 20 days ago about an event
      // of 5 days ago still looks forward to it.
      auto text = e.start > p.created ? pick(organiser_posts_before) : pick(organiser_posts_after);
      // The text is chosen while running, so its format can't be checked when compiling. Each text
      // in the event lists must keep exactly one placeholder, for the name.
      p.text = fmt::format(fmt::runtime(text), e.name);
    } else {
      p.text = std::string(pick(organiser_posts_plain));
    }
    plan.push_back(std::move(p));
  }
  for (auto person : people_) {
    for (std::int64_t k = uniform(0, 7); k > 0; --k) {
      // About one post in ten is not public.
      planned_post p{person, {}, {}, chance() > 0.1, recent_moment()};
      auto went = attended_.find(person);
      if (went != attended_.end() && chance() < 0.3) {
        const std::int64_t event_id = pick(went->second);
        // Used without a check for the end: attended_ holds only events of this organiser, and
        // events_ holds all of those. Narrowing the events query alone would break this.
        auto e = std::ranges::find(events_, event_id, &event_row::id);
        p.event = event_id;
        auto text = e->start > p.created ? pick(guest_posts_before) : pick(guest_posts_after);
        p.text = fmt::format(fmt::runtime(text), e->name);
      } else {
        p.text = std::string(pick(everyday_posts));
      }
      plan.push_back(std::move(p));
    }
  }
  // Oldest first, so that the last entry written to last_post_ for an author is the newest post.
  std::ranges::sort(plan, {}, &planned_post::created);

  bulk_insert likes(conn_, "post_likes (post_id, user_id, created_at)", 3);
  bulk_insert comments(conn_, "post_comments (post_id, user_id, text, created_at)", 4);
  for (const auto& p : plan) {
    // The organiser's posts reach further; everybody else's mostly stay small.
    const std::int64_t reach = p.author == organiser_ ? 60 : (chance() < 0.1 ? 40 : 8);
    // Repeated draws and the author's own like fall away before the size is stored as like_count.
    // Five draws with one repeat and the author among them leave three likes.
    std::set<std::int64_t> likers;
    for (std::int64_t k = uniform(0, reach); k > 0; --k) likers.insert(pick(people_));
    likers.erase(p.author);
    // Drawn before the insert, because the post's row stores it; the loop below then adds exactly
    // that many comments.
    const std::int64_t comment_count = uniform(0, p.author == organiser_ ? 8 : 3);
    auto inserted = conn_.query(insert_post_sql, {p.author, store::nullable(p.event), p.text, std::int64_t{p.is_public},
                                                  static_cast<std::int64_t>(likers.size()), comment_count, p.created});
    if (!inserted) return std::unexpected(inserted.error());
    // Likes and comments refer to the post by this id, which is why posts are inserted one by one
    // and not in bulk.
    const std::int64_t id = inserted->first().integer(0);
    // At least 2, so that the range from 1 to age - 1 used for likes is never empty. It also
    // places each like after the post and before now.
    const std::int64_t age = std::max<std::int64_t>(now_ - p.created, 2);
    for (auto liker : likers) {
      if (auto ok = likes.add({id, liker, p.created + uniform(1, age - 1)}); !ok) return ok;
    }
    for (std::int64_t k = 0; k < comment_count; ++k) {
      // Within six hours of the post, but never at or after now: on a post ten minutes old the
      // offset is capped one millisecond short of ten minutes.
      auto at = p.created + std::min(age - 1, uniform(1, 6 * hour_ms));
      if (auto ok = comments.add({id, pick(people_), std::string(pick(comment_texts)), at}); !ok) return ok;
    }
    last_post_[p.author] = {p.created, id};  // the plan runs oldest first
  }
  // Both inserts are filled side by side in the loop, so each needs its own flush after the last
  // post.
  if (auto ok = likes.flush(); !ok) return ok;
  return comments.flush();
}

// Derives the user counters from what the earlier steps remembered, without reading the tables
// again.
result<void> social_seeder::write_counts() {
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> counts;  // user -> (followers, following)
  for (const auto& [follower, followee] : follows_) {
    ++counts[followee].first;
    ++counts[follower].second;
  }
  // Venues count as following too: someone who follows 12 people and 2 venues gets 14.
  for (const auto& [person, venues] : venue_follows_of_) counts[person].second += venues;
  // Adds authors who have no follows in either direction, so that their last post is still stored.
  // Existing counts are left as they are.
  for (const auto& [author, last] : last_post_) counts.try_emplace(author);
  for (const auto& [user, c] : counts) {
    auto last = last_post_.find(user);
    // Users without a post get null for both the time and the id of the last one.
    const bool posted = last != last_post_.end();
    auto done = conn_.query(user_counts_sql,
                            {user, c.first, c.second, posted ? store::value{last->second.first} : store::value{nullptr},
                             posted ? store::value{last->second.second} : store::value{nullptr}});
    if (!done) return std::unexpected(done.error());
  }
  return {};
}

result<void> social_seeder::run() {
  // The order is fixed: loading comes first, and the counts need the follows and posts of the
  // three steps between. The first error ends the run.
  for (auto step : {&social_seeder::load, &social_seeder::follow_people, &social_seeder::follow_venues,
                    &social_seeder::write_posts, &social_seeder::write_counts}) {
    if (auto done = (this->*step)(); !done) return done;
  }
  return {};
}

}  // namespace

// All steps share one connection and one transaction. An error returns before the commit, so the
// commit is reached only when every step has succeeded.
result<void> seed_social(store::database& db, std::int64_t organiser_id, std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  social_seeder seeder(**conn, organiser_id, now_ms);
  if (auto done = seeder.run(); !done) return done;
  return tx->commit();
}

}  // namespace tavelo::demo
