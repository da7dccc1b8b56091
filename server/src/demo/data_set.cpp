/*
 * Generates an owner's whole demo history: people, venues, events, attendees with their orders,
 * link views, and the counters that sum them up. The generator runs these as steps in a fixed
 * order, since each draws on ids or plans that earlier ones left in its members. Sign-ups, sales
 * and views are also reported to an activity_builder, which writes the roll-ups near the end.
 * Views are committed in batches, so a failure late in the run leaves the earlier batches in the
 * database.
 */
#include "demo/data_set.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "calendar/civil_time.hpp"
#include "core/secrets.hpp"
#include "demo/activity_builder.hpp"
#include "demo/bulk_insert.hpp"
#include "demo/people.hpp"
#include "orders/fees.hpp"

namespace tavelo::demo {
namespace {

using calendar::day_ms;
using calendar::hour_ms;

// One seed: the same data set on every run.
constexpr std::uint64_t generator_seed = 20240611;
// Contacts' phone numbers: "+1555" and seven digits from here on, clear of the demo accounts.
constexpr std::int64_t first_contact_number = 2'000'000;
constexpr std::size_t media_key_bytes = 16;
// The local payment service's record of each seeded order's capture, so that refunds of seeded
// orders go back through it like any other.
constexpr std::string_view record_seeded_captures_sql =
    "INSERT INTO local_card_charges (reference, amount_cents, status, created_at, updated_at)"
    " SELECT o.payment_reference, o.gross_cents, 'captured', o.captured_at, o.captured_at FROM orders o"
    " JOIN events e ON e.id = o.event_id WHERE e.owner_id = $1 AND o.status = 'paid'"
    " AND o.payment_reference IS NOT NULL";

// Filled in stages: insert_events sets times, status and prices, insert_attendees the counts of
// people and the last sale, and insert_views the planned views. The attendees field starts as a
// target and ends as the number really inserted.
struct event_plan {
  std::int64_t id = 0;
  std::int64_t start = 0, end = 0, created = 0;
  std::string status;
  bool is_public = true, is_paid = false;
  std::int64_t cover = 0, capacity = 0, attendees = 0;
  std::int64_t check_ins = 0;
  std::int64_t last_sale = 0;
  std::int64_t views = 0;
  std::map<std::string, std::int64_t> status_counts;
};

// What one person did across the owner's events: how many they signed up for, and their first and
// last activity.
struct contact_seen {
  std::int64_t events = 0, first = 0, last = 0;
};

// Random choices made through uniform, chance and pick share one engine, so their order is part of
// the result. Adding, removing or moving a draw changes the values drawn after it.
class generator {
 public:
  generator(store::database& db, std::int64_t owner, const data_set_plan& plan, std::int64_t now)
      : db_(db), owner_(owner), plan_(plan), now_(now), rng_(generator_seed) {}

  result<void> run();

 private:
  std::int64_t uniform(std::int64_t lo, std::int64_t hi) {  // inclusive
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
  }
  double chance() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
  // Adds up the weights until the sum passes a random number from 0 to 1. With weights .62 and .14
  // first, a draw of 0.70 passes the first and takes the second, as .76 is above it. The last
  // entry also catches a draw that rounding leaves above the total.
  template <std::size_t N>
  std::string_view pick(const std::pair<std::string_view, double> (&table)[N]) {
    double r = chance(), acc = 0;
    for (const auto& [value, p] : table) {
      acc += p;
      if (r < acc) return value;
    }
    return table[N - 1].first;
  }

  result<void> begin();
  result<void> commit();
  result<void> insert_contacts();
  result<void> insert_venues();
  result<void> insert_events();
  result<void> insert_attendees();
  result<void> record_seeded_captures();
  result<void> insert_views();
  result<void> write_counters();

  store::database& db_;
  std::int64_t owner_;
  data_set_plan plan_;
  std::int64_t now_;
  std::mt19937_64 rng_;
  // Members are destroyed in reverse order, so the builder, which refers to the connection, goes
  // first, then the transaction, and the lease last. Keep this order of declaration.
  std::optional<store::lease> conn_;
  std::optional<store::transaction> tx_;
  std::vector<std::int64_t> contact_ids_;
  std::vector<std::int64_t> venue_ids_;
  std::vector<event_plan> events_;
  std::unordered_map<std::int64_t, contact_seen> contacts_;
  std::unique_ptr<activity_builder> builder_;
};

result<void> generator::begin() {
  auto tx = store::transaction::begin(**conn_);
  if (!tx) return std::unexpected(tx.error());
  tx_.emplace(std::move(*tx));
  return {};
}

// The finished transaction is dropped even when its commit failed, so tx_ is empty until begin
// fills it again.
result<void> generator::commit() {
  auto done = tx_->commit();
  tx_.reset();
  return done;
}

result<void> generator::insert_contacts() {
  // The big event needs that many different people, so its size can raise the number of contacts:
  // 500 contacts and a big event of 2,000 create 2,000 people.
  const std::int64_t count = std::max(plan_.contacts, plan_.big_event_attendees);
  auto firsts = first_names();
  auto lasts = last_names();
  bulk_insert users(
      **conn_, "users (phone_number, first_name, last_name, user_name, email, is_verified, created_at, updated_at)", 8);
  for (std::int64_t i = 0; i < count; ++i) {
    auto first = firsts[static_cast<std::size_t>(uniform(0, static_cast<std::int64_t>(firsts.size()) - 1))];
    auto last = lasts[static_cast<std::size_t>(uniform(0, static_cast<std::int64_t>(lasts.size()) - 1))];
    std::string lower_first(first), lower_last(last);
    for (auto* s : {&lower_first, &lower_last}) std::ranges::transform(*s, s->begin(), ::tolower);
    std::int64_t joined = now_ - uniform(30, 900) * day_ms;
    bool has_email = chance() < 0.7;
    // Contact 12 gets +15552000012. The index also ends the user name and the e-mail address,
    // which keeps them distinct when two people draw the same names.
    auto ok = users.add({fmt::format("+1555{:07}", first_contact_number + i), std::string(first), std::string(last),
                         fmt::format("{}_{}{}", lower_first, lower_last, i),
                         has_email ? store::value{fmt::format("{}.{}{}@example.com", lower_first, lower_last, i)}
                                   : store::value{nullptr},
                         std::int64_t{chance() < 0.15}, joined, joined});
    if (!ok) return ok;
  }
  if (auto ok = users.flush(); !ok) return ok;
  // The bulk insert returns no ids, so they are read back by phone number. The digits have a fixed
  // width, so comparing them as text gives the order of the numbers.
  auto ids = (*conn_)->query(
      "SELECT id FROM users WHERE phone_number LIKE '+1555%' AND phone_number >= $1"
      " ORDER BY phone_number",
      {fmt::format("+1555{:07}", first_contact_number)});
  if (!ids) return std::unexpected(ids.error());
  for (const auto& r : ids->rows) contact_ids_.push_back(r.integer(0));
  return {};
}

result<void> generator::insert_venues() {
  auto seeds = venue_seeds();
  for (std::int64_t i = 0; i < plan_.venues; ++i) {
    // When more venues are planned than there are seeds, the seeds repeat, and the repeats carry
    // their index in the name to stay distinguishable.
    const auto& v = seeds[static_cast<std::size_t>(i) % seeds.size()];
    std::string name =
        i < static_cast<std::int64_t>(seeds.size()) ? std::string(v.name) : fmt::format("{} {}", v.name, i);
    auto row = (*conn_)->query(
        "INSERT INTO venues (owner_id, name, address, city, state, description, media_key, follower_count, created_at)"
        " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) RETURNING id",
        {owner_, name, std::string(v.address), std::string(v.city), std::string(v.state), std::string(v.description),
         random_hex(media_key_bytes), uniform(120, 9000), now_ - plan_.past_days * day_ms - 60 * day_ms});
    if (!row) return std::unexpected(row.error());
    venue_ids_.push_back(row->first().integer(0));
  }
  return {};
}

result<void> generator::insert_events() {
  auto names = event_names();
  const std::int64_t span = (plan_.past_days + plan_.future_days) * day_ms;
  const std::int64_t first_start = now_ - plan_.past_days * day_ms;
  std::size_t nearest = 0;
  for (std::int64_t i = 0; i < plan_.events; ++i) {
    event_plan e;
    // Cuts the span into equal slots and starts each event on the day at its slot's middle. With
    // 60 past days, 30 future days and 9 events, slots last 10 days, so the first event falls
    // about 55 days before now and the last about 25 days after. The hour is then drawn from 18 to
    // 21.
    e.start = calendar::day_start(first_start + span * (2 * i + 1) / (2 * plan_.events)) + uniform(18, 21) * hour_ms;
    e.end = e.start + uniform(4, 6) * hour_ms;
    e.attendees = i == 0 && plan_.big_event_attendees > 0 ? plan_.big_event_attendees
                                                          : uniform(plan_.attendees_min, plan_.attendees_max);
    // The first event has nothing to be compared with and wins against INT64_MAX. After that
    // nearest is the index of the event whose start is closest to now, before or after it.
    if (std::llabs(e.start - now_) < std::llabs(events_.empty() ? INT64_MAX : events_[nearest].start - now_)) {
      nearest = static_cast<std::size_t>(i);
    }
    events_.push_back(std::move(e));
  }
  // One event is under way right now, so every status shows.
  events_[nearest].start = calendar::hour_start(now_) - 2 * hour_ms;
  // The start is a full hour between two and three hours back, so six hours of length keep now
  // inside the event. At 20:37 it runs from 18:00 to midnight. The plan needs at least one event,
  // as events_[nearest] is used without a check.
  events_[nearest].end = events_[nearest].start + 6 * hour_ms;

  const auto count = static_cast<std::int64_t>(events_.size());
  for (std::int64_t i = 0; i < count; ++i) {
    auto& e = events_[static_cast<std::size_t>(i)];
    // An event far ahead could get a creation date in the future: one starting in 90 days and
    // announced 30 days before would be created in 60. The cap moves such dates to an hour ago.
    e.created = std::min(e.start - uniform(14, 60) * day_ms, now_ - hour_ms);
    // Time decides the status first, and the index only varies it: among past events those with i
    // % 8 == 3 were cancelled, and the last two events are drafts if they have not started.
    if (e.end < now_)
      e.status = i % 8 == 3 ? "cancelled" : "finished";
    else if (e.start <= now_)
      e.status = "active";
    else
      e.status = i >= count - 2 ? "draft" : "published";
    e.is_public = e.status != "draft" && i % 11 != 10;
    e.is_paid = i % 2 == 0;
    e.cover = e.is_paid ? 1000 + uniform(0, 6) * 500 : 0;
    // Every third event stores 0. The others get 130% of their planned guests, rounded up to a
    // multiple of 50: 100 guests give 130 and so 150.
    e.capacity = i % 3 == 0 ? 0 : (e.attendees * 13 / 10 + 49) / 50 * 50;
    std::string name(names[static_cast<std::size_t>(i) % names.size()]);
    // With 20 names, event 45 is the third to use its name and becomes "Vol. 3".
    if (i >= static_cast<std::int64_t>(names.size()))
      name += fmt::format(" Vol. {}", i / static_cast<std::int64_t>(names.size()) + 1);
    const bool has_venue = !venue_ids_.empty() && i % 6 != 5;
    const auto& venue = venue_seeds()[static_cast<std::size_t>(i) % venue_seeds().size()];
    std::string location = has_venue ? fmt::format("{}, {}", venue.name, venue.city) : "Secret location, Brooklyn";
    std::string description =
        fmt::format("{} returns with {} hours of music, drinks and good company. Doors open at {:02}:00.", name,
                    (e.end - e.start) / hour_ms, (e.start % day_ms) / hour_ms);
    auto row = (*conn_)->query(
        "INSERT INTO events (owner_id, venue_id, name, description, start_at, end_at, location, media_key, status,"
        " is_public, is_paid, max_capacity, door_cover_cents, created_at, updated_at)"
        " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $14) RETURNING id",
        {owner_,
         has_venue ? store::value{venue_ids_[static_cast<std::size_t>(i) % venue_ids_.size()]} : store::value{nullptr},
         name, description, e.start, e.end, location, random_hex(media_key_bytes), e.status, std::int64_t{e.is_public},
         std::int64_t{e.is_paid}, e.capacity, e.cover, e.created});
    if (!row) return std::unexpected(row.error());
    e.id = row->first().integer(0);
  }
  // Ids are listed in the order of events_, so the index passed to the builder later is the
  // event's index here. The builder can be made only now, when the ids are known.
  std::vector<std::int64_t> ids;
  for (const auto& e : events_) ids.push_back(e.id);
  builder_ = std::make_unique<activity_builder>(**conn_, owner_, std::move(ids), now_);
  return {};
}

// The tables below give the odds of each attendee status by the state of the event, while tiers
// gives independent odds for tags, so one attendee may have several or none.
result<void> generator::insert_attendees() {
  static const std::pair<std::string_view, double> past[] = {{"checked_in", .62},         {"no_show", .14},
                                                             {"confirmed", .10},          {"verified", .05},
                                                             {"cancelled_attendee", .06}, {"rejected", .03}};
  static const std::pair<std::string_view, double> cancelled[] = {{"cancelled_attendee", .7}, {"signed_up", .3}};
  static const std::pair<std::string_view, double> live[] = {{"checked_in", .45}, {"confirmed", .25},
                                                             {"signed_up", .15},  {"pending", .08},
                                                             {"requested", .04},  {"rejected", .03}};
  static const std::pair<std::string_view, double> upcoming[] = {{"signed_up", .40}, {"confirmed", .25},
                                                                 {"verified", .12},  {"pending", .12},
                                                                 {"requested", .08}, {"rejected", .03}};
  static const std::pair<std::string_view, double> tiers[] = {
      {"VIP", .08}, {"Line Skip", .10}, {"Backstage", .03}, {"Comp", .05}, {"Plus One", .12}};

  bulk_insert attendees(**conn_, "attendees (event_id, user_id, status, tags, created_at, checked_in_at)", 6);
  // Seeded orders are captured ones: paid through the local payment service when placed, which
  // holds a record of each (see record_seeded_captures).
  bulk_insert orders(**conn_,
                     "orders (event_id, buyer_id, quantity, gross_cents, fee_cents, net_cents, status, created_at,"
                     " payment_reference, captured_at, event_end_at, updated_at)",
                     12);
  std::int64_t seeded_payments = 0;
  std::vector<std::size_t> pool(contact_ids_.size());
  for (std::size_t ei = 0; ei < events_.size(); ++ei) {
    auto& e = events_[ei];
    // Nobody attends an event twice, so the guest list cannot be longer than the pool of contacts.
    const auto want =
        static_cast<std::size_t>(std::min<std::int64_t>(e.attendees, static_cast<std::int64_t>(pool.size())));
    std::iota(pool.begin(), pool.end(), std::size_t{0});
    // The opening part of a Fisher-Yates shuffle: place k swaps with a random place from k on, so
    // the first want entries are distinct contacts in random order. The rest of the pool need not
    // be shuffled.
    for (std::size_t k = 0; k < want; ++k)
      std::swap(pool[k], pool[static_cast<std::size_t>(
                             uniform(static_cast<std::int64_t>(k), static_cast<std::int64_t>(pool.size()) - 1))]);
    const std::int64_t joined_until = std::min(e.start, now_);
    for (std::size_t k = 0; k < want; ++k) {
      std::string_view status = e.status == "cancelled"  ? pick(cancelled)
                                : e.status == "finished" ? pick(past)
                                : e.status == "active"   ? pick(live)
                                                         : pick(upcoming);
      nlohmann::json tags = nlohmann::json::array();
      for (const auto& [tag, p] : tiers) {
        if (chance() < p) tags.push_back(tag);
      }
      // Sign-ups fall between the event's creation and its start, or now if that is sooner. The
      // inner max keeps the upper bound from dropping below the lower one, which the distribution
      // does not allow.
      const std::int64_t joined = uniform(e.created, std::max(e.created, joined_until - 1));
      std::optional<std::int64_t> checked_in;
      // Arrivals spread over the first three hours, or over the whole event if it is shorter, and
      // stay before now for the event still under way.
      if (status == "checked_in")
        checked_in = std::min(now_ - 1, e.start + uniform(0, std::min(3 * hour_ms, e.end - e.start)));
      const std::int64_t user = contact_ids_[pool[k]];
      auto ok = attendees.add({e.id, user, std::string(status), tags.dump(), joined, store::nullable(checked_in)});
      if (!ok) return ok;
      ++e.status_counts[std::string(status)];
      builder_->add(ei, joined, {.rsvps = 1});
      auto& seen = contacts_[user];
      // The first sign-up met for this person sets the date outright, because the initial 0 would
      // win any min. Later ones can only move it back, as events are not visited in order of
      // sign-up.
      seen.first = seen.events++ == 0 ? joined : std::min(seen.first, joined);
      seen.last = std::max({seen.last, joined, checked_in.value_or(0)});
      if (checked_in) {
        ++e.check_ins;
        builder_->add(ei, *checked_in, {.check_ins = 1});
      }
      // Roughly six in ten of the remaining guests at paid events buy; cancelled attendees may be
      // among them. The random number is drawn last, and only if the other conditions hold.
      const bool buys =
          e.is_paid && status != "requested" && status != "rejected" && status != "pending" && chance() < 0.6;
      if (!buys) continue;
      const std::int64_t tickets = chance() < 0.8 ? 1 : 2;
      // Two tickets at 2000 cents gross 4000. Net is always computed as gross less fee, so the
      // three amounts add up in the order and in the roll-ups.
      const std::int64_t gross = e.cover * tickets;
      const std::int64_t fee = orders::platform_fee_cents(gross, tickets);
      // Buying follows within half an hour of signing up, and the cap keeps it in the past for
      // someone who joined just now.
      const std::int64_t at = std::min(now_ - 1, joined + uniform(0, 30 * 60'000));
      auto added = orders.add({e.id, user, tickets, gross, fee, gross - fee, std::string("paid"), at,
                               fmt::format("pay_seed_{}_{}", owner_, ++seeded_payments), at, e.end, at});
      if (!added) return added;
      builder_->add(ei, at, {.gross_cents = gross, .fee_cents = fee, .net_cents = gross - fee, .transactions = 1});
      e.last_sale = std::max(e.last_sale, at);
    }
    // From here on the field holds the real number of guests, which write_counters stores.
    e.attendees = static_cast<std::int64_t>(want);
  }
  if (auto ok = attendees.flush(); !ok) return ok;
  // Orders must be flushed before the captures are recorded, because that statement reads them
  // from the table and would miss pending rows.
  if (auto ok = orders.flush(); !ok) return ok;
  return record_seeded_captures();
}

result<void> generator::record_seeded_captures() {
  auto recorded = (*conn_)->query(record_seeded_captures_sql, {owner_});
  if (!recorded) return std::unexpected(recorded.error());
  return {};
}

result<void> generator::insert_views() {
  static constexpr double weekday_factor[] = {0.6, 0.7, 0.85, 1.1, 1.4, 1.5, 0.9};  // Monday first
  static constexpr double hour_weight[] = {0.3, 0.2, 0.1, 0.1, 0.1, 0.1, 0.2, 0.4, 0.6, 0.7, 0.8, 0.9,
                                           1.0, 1.0, 0.9, 0.9, 1.0, 1.2, 1.4, 1.6, 1.7, 1.6, 1.2, 0.7};
  std::discrete_distribution<int> hour_of_view(std::begin(hour_weight), std::end(hour_weight));

  // Each event's share of the views; a big guest list draws a big audience.
  std::vector<double> share(events_.size());
  for (std::size_t i = 0; i < events_.size(); ++i) share[i] = 0.5 + chance();
  if (plan_.big_event_attendees > 0) {
    // Gives the first event 30% of all views: if the others' shares add up to 7, it gets 3 of a
    // total of 10.
    double rest = std::accumulate(share.begin() + 1, share.end(), 0.0);
    share[0] = rest * 0.3 / 0.7;
  }
  const double share_total = std::accumulate(share.begin(), share.end(), 0.0);

  // Day weights: weekly rhythm, a spike at the announcement, a ramp into the night, a tail after.
  const std::int64_t today = calendar::day_start(now_);
  std::vector<std::vector<double>> weights(events_.size());
  std::vector<std::int64_t> first_day(events_.size());
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const auto& e = events_[i];
    first_day[i] = calendar::day_start(e.created);
    // An event draws views from its creation until three days after it ends, but not beyond today.
    const std::int64_t last_day = std::min(today, calendar::day_start(e.end) + 3 * day_ms);
    const double start_day = static_cast<double>(calendar::day_start(e.start) / day_ms);
    for (std::int64_t d = first_day[i]; d <= last_day; d += day_ms) {
      const double day = static_cast<double>(d / day_ms);
      const double since_launch = day - static_cast<double>(first_day[i] / day_ms);
      // Multiplies the weekday factor, the launch spike, the ramp to the event and some noise. Day
      // 0 of the epoch was a Thursday, so adding 3 makes index 0 a Monday. On the launch day the
      // spike is 1 + 5 = 6; on the event's day the ramp is 1 + 2 = 3, and afterwards it drops to
      // 0.3. The noise lies between 0.8 and 1.2.
      double w = weekday_factor[((d / day_ms) + 3) % 7] * (1 + 5 * std::exp(-since_launch / 2)) *
                 (day <= start_day ? 1 + 2 * std::exp(-(start_day - day) / 4) : 0.3) * (0.8 + 0.4 * chance());
      weights[i].push_back(w);
    }
  }
  // 100,000 planned views give a pool of 20,000 possible visitors; small plans still get 1,000.
  const auto pool = static_cast<std::uint32_t>(std::max<std::int64_t>(1000, plan_.link_views / 5));
  std::vector<std::uint32_t> window_start(events_.size()), window_size(events_.size());
  for (std::size_t i = 0; i < events_.size(); ++i) {
    events_[i].views = std::llround(static_cast<double>(plan_.link_views) * share[i] / share_total);
    // Each event draws its visitors from a run of neighbouring numbers in the pool. Runs can
    // overlap, so events share visitors. A run is a third as long as the event's views, 3,000
    // numbers for 9,000 views, so visitors come back about three times on average.
    window_start[i] = static_cast<std::uint32_t>(uniform(0, pool - 1));
    window_size[i] = static_cast<std::uint32_t>(std::clamp<std::int64_t>(events_[i].views / 3, 30, pool));
  }

  bulk_insert views(**conn_, "link_views (event_id, visitor_id, viewed_at)", 3);
  std::int64_t since_commit = 0;
  const std::int64_t earliest = *std::ranges::min_element(first_day);
  // Days form the outer loop because the builder's view needs them in order. Within a day the
  // hours may come in any order, as only a change of day writes sketches out.
  for (std::int64_t d = earliest; d <= today; d += day_ms) {
    for (std::size_t i = 0; i < events_.size(); ++i) {
      // Before the launch day the difference is negative and the cast yields a huge number, but
      // the test on the next line skips that day before the index is used.
      const auto index = static_cast<std::size_t>((d - first_day[i]) / day_ms);
      if (d < first_day[i] || index >= weights[i].size()) continue;
      const double total = std::accumulate(weights[i].begin(), weights[i].end(), 0.0);
      const double expected = static_cast<double>(events_[i].views) * weights[i][index] / total;
      auto n = static_cast<std::int64_t>(expected);
      // An expected 2.3 views become 2, and a third with a chance of 0.3. Cutting off the fraction
      // would leave quiet days without any views and the total too low.
      if (chance() < expected - static_cast<double>(n)) ++n;
      for (std::int64_t k = 0; k < n; ++k) {
        const std::int64_t at = d + hour_of_view(rng_) * hour_ms + uniform(0, hour_ms - 1);
        // Today's draws can fall later than now and are dropped, so an event may end up with fewer
        // views than planned.
        if (at >= now_) continue;
        // Runs past the end of the pool wrap round: in a pool of 1,000, start 990 and offset 15
        // give visitor 5.
        const auto visitor = (window_start[i] + static_cast<std::uint32_t>(uniform(0, window_size[i] - 1))) % pool;
        if (auto ok = views.add({events_[i].id, visitor_text(visitor), at}); !ok) return ok;
        if (auto ok = builder_->view(i, visitor, at); !ok) return ok;
        if (++since_commit < plan_.views_per_commit) continue;
        since_commit = 0;
        // Pending views are sent before the commit so that the batch is whole. Sketch rows still
        // waiting in the builder go out in a later transaction, which is why begin must follow at
        // once.
        if (auto ok = views.flush(); !ok) return ok;
        if (auto ok = commit(); !ok) return ok;
        if (auto ok = begin(); !ok) return ok;
      }
    }
  }
  return views.flush();
}

result<void> generator::write_counters() {
  bulk_insert counts(**conn_, "attendee_status_counts (event_id, status, attendees)", 3);
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const auto& e = events_[i];
    // Statuses that no attendee of the event has get no row.
    for (const auto& [status, n] : e.status_counts) {
      if (auto ok = counts.add({e.id, status, n}); !ok) return ok;
    }
    // Views and visitors come from the builder, which counted what was really inserted, not from
    // the planned number. A last sale of 0 means that nothing was sold and is stored as null.
    auto updated = (*conn_)->query(
        "UPDATE events SET attendee_count = $2, view_count = $3, visitor_count = $4, check_in_count = $5,"
        " last_sale_at = $6 WHERE id = $1",
        {e.id, e.attendees, builder_->views_of(i), builder_->visitors_of(i), e.check_ins,
         e.last_sale ? store::value{e.last_sale} : store::value{nullptr}});
    if (!updated) return std::unexpected(updated.error());
  }
  if (auto ok = counts.flush(); !ok) return ok;
  std::vector<std::pair<std::int64_t, contact_seen>> sorted(contacts_.begin(), contacts_.end());
  // The hash map's order is arbitrary; sorting by user id makes the rows go in by ascending key.
  std::ranges::sort(sorted, {}, &std::pair<std::int64_t, contact_seen>::first);
  bulk_insert contacts(**conn_, "owner_contacts (owner_id, user_id, event_count, first_seen_at, last_seen_at)", 5);
  for (const auto& [user, seen] : sorted) {
    if (auto ok = contacts.add({owner_, user, seen.events, seen.first, seen.last}); !ok) return ok;
  }
  return contacts.flush();
}

result<void> generator::run() {
  auto conn = db_.acquire();
  if (!conn) return std::unexpected(conn.error());
  conn_.emplace(std::move(*conn));
  // The steps run in this order and stop at the first error. insert_events makes the builder that
  // the two steps after it use.
  for (auto step : {&generator::begin, &generator::insert_contacts, &generator::insert_venues,
                    &generator::insert_events, &generator::insert_attendees, &generator::insert_views}) {
    if (auto ok = (this->*step)(); !ok) return ok;
  }
  // Runs after the last view, in the transaction that begin or the latest batch left open. The
  // final commit covers the roll-ups and counters together with the views since that batch.
  if (auto ok = builder_->finish(); !ok) return ok;
  if (auto ok = write_counters(); !ok) return ok;
  return commit();
}

}  // namespace

result<void> generate_data_set(store::database& db, std::int64_t owner_id, const data_set_plan& plan,
                               std::int64_t now_ms) {
  generator g(db, owner_id, plan, now_ms);
  return g.run();
}

}  // namespace tavelo::demo
