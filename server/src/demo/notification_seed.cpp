/*
 * Adds people with accented and non-Latin names, raises a spread of notices for the organiser,
 * records recent searches, then marks the oldest notices read and refreshes the search index. The
 * inserts and notices share one transaction; the read marks and the refresh run after its commit
 * on the same connection. The new people's ids, plus the newest event, newest post and one
 * conversation, supply the actors and subjects of the notices. Where the organiser has no such
 * event, post or conversation, id 0 stands in and the run goes on.
 */
#include "demo/notification_seed.hpp"

#include <array>
#include <string_view>
#include <vector>

#include "notifications/inbox.hpp"
#include "notifications/notices.hpp"
#include "search/search_index.hpp"

namespace tavelo::demo {
namespace {

namespace n = notifications;

constexpr std::int64_t minute_ms = 60'000;

struct person {
  std::string_view phone, first, last, user;
};
// Names a search must fold: accents, Cyrillic, Greek and Japanese.
constexpr std::array<person, 7> people = {{
    {"+15550190001", "Zoë", "Martin", "zoe.martin"},
    {"+15550190002", "Chloé", "Dubois", "chloe_d"},
    {"+15550190003", "José", "Núñez", "jose.nunez"},
    {"+15550190004", "Björn", "Ångström", "bjorn"},
    {"+15550190005", "Анна", "Иванова", "anna.iv"},
    {"+15550190006", "Ζωή", "Παπαδοπούλου", "zoi.p"},
    {"+15550190007", "美咲", "田中", "misaki"},
}};

constexpr std::string_view insert_person_sql =
    "INSERT INTO users (phone_number, first_name, last_name, user_name, created_at, updated_at)"
    " VALUES ($1, $2, $3, $4, $5, $5) RETURNING id";
constexpr std::string_view newest_event_sql =
    "SELECT id, name FROM events WHERE owner_id = $1 ORDER BY start_at DESC, id DESC LIMIT 1";
constexpr std::string_view newest_post_sql =
    "SELECT id FROM posts WHERE author_id = $1 ORDER BY created_at DESC, id DESC LIMIT 1";
constexpr std::string_view a_conversation_sql =
    "SELECT conversation_id FROM conversation_members WHERE user_id = $1 ORDER BY conversation_id LIMIT 1";
constexpr std::string_view oldest_ids_sql =
    "SELECT id FROM notifications WHERE user_id = $1 ORDER BY created_at, id LIMIT $2";
constexpr std::string_view insert_recent_sql =
    "INSERT INTO recent_searches (user_id, query, query_key, display_name, searched_at) VALUES ($1, $2, $3, $4, $5)";

// How many of the oldest notifications the organiser has already read.
constexpr std::int64_t already_read = 4;

// Yields 0 when no row matches, so an empty result is not an error; callers can tell a failed
// query by the missing value.
result<std::int64_t> first_id(store::connection& conn, std::string_view sql, std::int64_t owner) {
  auto rows = conn.query(sql, {owner});
  if (!rows) return std::unexpected(rows.error());
  return rows->empty() ? 0 : rows->first().integer(0);
}

}  // namespace

result<void> seed_notifications_and_search(store::database& db, std::int64_t organiser_id, std::int64_t now_ms) {
  auto lease = db.acquire();
  if (!lease) return std::unexpected(lease.error());
  store::connection& conn = **lease;
  {
    // The enclosing block ends the transaction object's life before the follow-up work below
    // starts.
    auto tx = store::transaction::begin(conn);
    if (!tx) return std::unexpected(tx.error());
    // Same order as people: ids[0] is Zoë, ids[3] Björn. The notices below index it up to 6, so
    // reordering people changes who acts, and shortening the list would read past the end.
    std::vector<std::int64_t> ids;
    for (const auto& p : people) {
      auto inserted = conn.query(insert_person_sql, {std::string(p.phone), std::string(p.first), std::string(p.last),
                                                     std::string(p.user), now_ms});
      if (!inserted) return std::unexpected(inserted.error());
      ids.push_back(inserted->first().integer(0));
    }
    // Queried directly instead of through first_id because the name is needed as well; "your
    // event" fills in when there is none.
    auto event = conn.query(newest_event_sql, {organiser_id});
    if (!event) return std::unexpected(event.error());
    const std::int64_t event_id = event->empty() ? 0 : event->first().integer(0);
    const std::string event_name = event->empty() ? std::string("your event") : event->first().text(1);
    auto post_id = first_id(conn, newest_post_sql, organiser_id);
    if (!post_id) return std::unexpected(post_id.error());
    auto conversation_id = first_id(conn, a_conversation_sql, organiser_id);
    if (!conversation_id) return std::unexpected(conversation_id.error());

    // Oldest first, so that the list reads newest first; a minute or more apart.
    const std::vector<n::notice> notices = {
        {n::kind::payout_paid, organiser_id, std::nullopt, {n::subject_kind::payout, 1}, "", 184'250},
        {n::kind::team_invitation, organiser_id, ids[3], {n::subject_kind::event, event_id}, "", 0},
        {n::kind::event_update, organiser_id, ids[2], {n::subject_kind::event, event_id}, event_name, 0},
        {n::kind::payout_failed,
         organiser_id,
         std::nullopt,
         {n::subject_kind::payout, 2},
         "the bank refused it",
         52'000},
        {n::kind::follow, organiser_id, ids[4], {n::subject_kind::user, ids[4]}, "", 0},
        {n::kind::follow, organiser_id, ids[5], {n::subject_kind::user, ids[5]}, "", 0},
        {n::kind::follow, organiser_id, ids[6], {n::subject_kind::user, ids[6]}, "", 0},
        {n::kind::rsvp, organiser_id, ids[1], {n::subject_kind::event, event_id}, event_name, 0},
        {n::kind::order_paid, organiser_id, ids[2], {n::subject_kind::order, 0}, event_name, 4'500},
        {n::kind::comment, organiser_id, ids[1], {n::subject_kind::post, *post_id}, "Can't wait for this one!", 0},
        {n::kind::chat,
         organiser_id,
         ids[0],
         {n::subject_kind::conversation, *conversation_id},
         "Are there still tickets for Friday?",
         0},
        {n::kind::like, organiser_id, ids[0], {n::subject_kind::post, *post_id}, "", 0},
        {n::kind::like, organiser_id, ids[1], {n::subject_kind::post, *post_id}, "", 0},
        {n::kind::like, organiser_id, ids[2], {n::subject_kind::post, *post_id}, "", 0},
    };
    // Starts one step early because the loop adds 37 minutes before raising. With 14 notices the
    // start is 15 steps back, so the first is dated 518 minutes before now and the last 37.
    std::int64_t at = now_ms - static_cast<std::int64_t>(notices.size() + 1) * 37 * minute_ms;
    for (const auto& notice : notices) {
      at += 37 * minute_ms;
      if (auto raised = n::raise(conn, notice, at); !raised) return std::unexpected(raised.error());
    }
    // The display names repeat by hand an event and a venue listed in people.cpp and the first
    // person above, so a rename there has to be made here too.
    const std::array<std::pair<std::string_view, std::string_view>, 3> recent = {{
        {"jazz", "Midnight Jazz Sessions"},
        {"zoe", "Zoë Martin"},
        {"harbor", "Harbor Hall"},
    }};
    // The increment in the loop sets the entries one millisecond apart, so their order is
    // definite: harbor is the newest.
    std::int64_t searched = now_ms - 3 * minute_ms;
    for (const auto& [query, shown] : recent) {
      // The same text serves as query and query_key, as these entries are already lowercase and
      // free of accents.
      auto written = conn.query(insert_recent_sql,
                                {organiser_id, std::string(query), std::string(query), std::string(shown), searched++});
      if (!written) return std::unexpected(written.error());
    }
    if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  }
  // Taken by age from the table, so notifications the organiser had before this run count towards
  // the four as well. The id settles equal times.
  auto oldest = conn.query(oldest_ids_sql, {organiser_id, already_read});
  if (!oldest) return std::unexpected(oldest.error());
  for (const auto& row : oldest->rows) {
    if (auto marked = n::mark_read(conn, organiser_id, row.integer(0)); !marked) return std::unexpected(marked.error());
  }
  // Comes after the inserts, so that the people added above are there for the index to pick up.
  auto folded = search::refresh(conn);
  if (!folded) return std::unexpected(folded.error());
  return {};
}

}  // namespace tavelo::demo
