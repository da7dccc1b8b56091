/*
 * Fills in opt-outs and then a history of sent messages: first those to all contacts, then the
 * same two for each chosen event. Messages and ages are fixed tables, while recipient counts come
 * from the data through blasts::count_recipients, so contacts and attendees must exist beforehand.
 * Everything shares one transaction, committed at the end.
 */
#include "demo/blast_seed.hpp"

#include <array>
#include <string>
#include <string_view>

#include "blasts/audiences.hpp"
#include "blasts/segments.hpp"
#include "calendar/civil_time.hpp"

namespace tavelo::demo {
namespace {

// Contacts who opted out: enough to show in the counts, few enough to leave the lists full.
constexpr std::int64_t opted_out_contacts = 3;
// Events whose Text Blast tab shows a history: the next ones and the latest past one.
constexpr std::int64_t events_with_blasts = 3;

// The failed figure is a wish: add_blast lowers it when fewer people can be reached.
struct past_blast {
  std::string_view message;
  std::int64_t days_ago;
  std::int64_t failed;  // of the recipients; the rest were delivered
};
constexpr std::array<past_blast, 4> contact_blasts = {{
    {"Hi {first_name}! Thanks for a great season. Our spring line-up drops next week, watch this space.", 2, 3},
    {"Early-bird tickets for our next events end Friday at midnight. Reply STOP to opt out.", 9, 1},
    {"Hey {first_name},\nwe saved you a spot at {event_name} on {event_date}. See you there!", 23, 0},
    {"Happy new year from all of us! 🎉", 41, 5},
}};
// Like past_blast, with the part of the event's guests that it went to.
struct event_blast {
  std::string_view message;
  blasts::audience who;
  std::int64_t days_ago;
  std::int64_t failed;
};
constexpr std::array<event_blast, 2> per_event_blasts = {{
    {"Doors open at 7pm. Bring your ticket on your phone, {first_name}!", blasts::audience::all, 1, 2},
    {"Thanks for coming out tonight! Photos go up tomorrow.", blasts::audience::checked_in, 4, 0},
}};

// Picks the contacts seen longest ago. The user id settles ties, so the choice is the same each
// time for the same data.
constexpr std::string_view opt_out_candidates_sql =
    "SELECT u.phone_number FROM owner_contacts c JOIN users u ON u.id = c.user_id WHERE c.owner_id = $1"
    " ORDER BY c.last_seen_at, c.user_id LIMIT $2";
constexpr std::string_view insert_opt_out_sql =
    "INSERT INTO sms_opt_outs (owner_id, phone_number, created_at) VALUES ($1, $2, $3)";
// The first CASE puts events that have not ended before past ones; the second sorts the former by
// nearest start and the latter by latest start. With now at 100, starts of 150, 40, 120 and 90,
// the 40 and 90 being over, come out as 120, 150, 90, 40. The limit then keeps three, so a past
// event appears only when fewer than three are still to end. An event without an end counts by its
// start.
constexpr std::string_view events_sql =
    "SELECT id FROM events WHERE owner_id = $1"
    " ORDER BY CASE WHEN COALESCE(end_at, start_at) >= $2 THEN 0 ELSE 1 END,"
    " CASE WHEN COALESCE(end_at, start_at) >= $2 THEN start_at ELSE -start_at END LIMIT $3";
// $1 serves twice, as owner and as sender, so twelve columns take eleven parameters.
constexpr std::string_view insert_blast_sql =
    "INSERT INTO text_blasts (owner_id, sent_by, event_id, audience, message, recipient_count, opted_out_count,"
    " delivered_count, failed_count, segment_count, encoding, created_at)"
    " VALUES ($1, $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)";

result<void> add_blast(store::connection& conn, std::int64_t organiser_id, const blasts::blast_scope& scope,
                       std::string_view message, std::int64_t failed, std::int64_t sent_at) {
  auto tally = blasts::count_recipients(conn, scope);
  if (!tally) return std::unexpected(tally.error());
  // A blast that would reach nobody is left out, and that counts as success.
  if (tally->reachable == 0) return {};
  const auto parts = blasts::count_segments(message);
  // With 5 failures wished for and 3 people reachable, all 3 fail and 0 are delivered; with 40
  // reachable, 35 are delivered. Delivered and failed thus add up to the recipient count and never
  // go negative.
  const std::int64_t failures = std::min(failed, tally->reachable);
  const store::value event_id = scope.event_id ? store::value(*scope.event_id) : store::value(nullptr);
  // The segment count covers the whole blast: 2 segments to 40 people are stored as 80. Segments
  // are counted on the text with its placeholders still in it.
  auto done = conn.query(insert_blast_sql,
                         {organiser_id, event_id, std::string(blasts::code_of(scope.who)), std::string(message),
                          tally->reachable, tally->opted_out, tally->reachable - failures, failures,
                          parts.segments * tally->reachable, std::string(blasts::name_of(parts.encoding)), sent_at});
  if (!done) return std::unexpected(done.error());
  return {};
}

}  // namespace

result<void> seed_blasts(store::database& db, std::int64_t organiser_id, std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  auto stopped = (*conn)->query(opt_out_candidates_sql, {organiser_id, opted_out_contacts});
  if (!stopped) return std::unexpected(stopped.error());
  // These rows go in before any blast, so that the tallies taken in add_blast can count them.
  for (const auto& r : stopped->rows) {
    auto done = (*conn)->query(insert_opt_out_sql, {organiser_id, r.text(0), now_ms - 30 * calendar::day_ms});
    if (!done) return std::unexpected(done.error());
  }
  for (const auto& b : contact_blasts) {
    auto added = add_blast(**conn, organiser_id, {organiser_id, std::nullopt, blasts::audience::all}, b.message,
                           b.failed, now_ms - b.days_ago * calendar::day_ms);
    if (!added) return std::unexpected(added.error());
  }
  auto events = (*conn)->query(events_sql, {organiser_id, now_ms, events_with_blasts});
  if (!events) return std::unexpected(events.error());
  for (const auto& e : events->rows) {
    for (const auto& b : per_event_blasts) {
      // A blast of 1 day ago is dated 25 hours before now. The date depends on now alone, not on
      // when the event takes place.
      auto added = add_blast(**conn, organiser_id, {organiser_id, e.integer(0), b.who}, b.message, b.failed,
                             now_ms - b.days_ago * calendar::day_ms - calendar::hour_ms);
      if (!added) return std::unexpected(added.error());
    }
  }
  return tx->commit();
}

}  // namespace tavelo::demo
