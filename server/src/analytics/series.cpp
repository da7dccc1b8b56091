/*
 * Builds the JSON answers for traffic and revenue over a range, and for one event's lifetime
 * statistics. Both series first sum the stored roll-up rows into the buckets of the plan, then
 * walk the buckets once to emit the points and add up the totals. Traffic also merges visitor
 * sketches per bucket but takes its total of unique visitors from the recency table, because
 * bucket visitors cannot be added up. Lifetime statistics bypass the roll-ups and read the
 * counters on the event's own row.
 */
#include "analytics/series.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analytics/visitor_sketch.hpp"
#include "calendar/civil_time.hpp"

namespace tavelo::analytics {
namespace {

constexpr std::string_view rollup_rows_sql =
    "SELECT bucket_start, views, rsvps, check_ins, gross_cents, fee_cents, net_cents, transactions FROM rollups"
    " WHERE scope = $1 AND scope_id = $2 AND grain = $3 AND bucket_start >= $4";
constexpr std::string_view sketch_rows_sql =
    "SELECT bucket_start, registers FROM visitor_sketches"
    " WHERE scope = $1 AND scope_id = $2 AND grain = $3 AND bucket_start >= $4";
// Each visitor is counted only in the hour they were last seen, so this sum counts nobody twice.
// COALESCE turns the NULL of an empty range into 0.
constexpr std::string_view recent_visitors_sql =
    "SELECT COALESCE(SUM(visitors), 0) FROM visitor_recency WHERE scope = $1 AND scope_id = $2 AND hour_start >= $3";
constexpr std::string_view events_created_sql =
    "SELECT created_at FROM events WHERE owner_id = $1 AND created_at >= $2 AND deleted_at IS NULL";
// Counts events, not sales: an event with ten sales in the range adds one.
constexpr std::string_view events_with_sales_sql =
    "SELECT COUNT(*) FROM events WHERE owner_id = $1 AND last_sale_at >= $2 AND deleted_at IS NULL";
constexpr std::string_view event_counters_sql =
    "SELECT owner_id, view_count, visitor_count, attendee_count, check_in_count FROM events WHERE id = $1";

struct bucket_sums {
  activity sum;
  visitor_sketch visitors;
  std::int64_t new_events = 0;
};

// The positions follow the column order of rollup_rows_sql, where column 0 is the bucket start.
// Change the two together.
void add(activity& into, const store::row& r) {
  into.views += r.integer(1);
  into.rsvps += r.integer(2);
  into.check_ins += r.integer(3);
  into.gross_cents += r.integer(4);
  into.fee_cents += r.integer(5);
  into.net_cents += r.integer(6);
  into.transactions += r.integer(7);
}

// Gives one entry per planned bucket, in the plan's order, and buckets without rows stay at zero,
// so a series has no gaps. Callers that need no visitors pass false and save the sketch query.
result<std::vector<bucket_sums>> sum_buckets(store::connection& conn, scope s, std::int64_t id, const bucket_plan& plan,
                                             bool with_visitors) {
  std::vector<bucket_sums> out(plan.starts.size());
  const auto kind = static_cast<std::int64_t>(s);
  const auto g = static_cast<std::int64_t>(plan.unit);
  auto rows = conn.query(rollup_rows_sql, {kind, id, g, plan.range_start()});
  if (!rows) return std::unexpected(rows.error());
  for (const auto& r : rows->rows) {
    // Several stored rows may fall into one planned bucket, so they are added, not assigned. A
    // negative index means the row belongs to no bucket of the plan.
    auto i = plan.bucket_of(r.integer(0));
    if (i >= 0) add(out[static_cast<std::size_t>(i)].sum, r);
  }
  if (!with_visitors) return out;
  auto sketches = conn.query(sketch_rows_sql, {kind, id, g, plan.range_start()});
  if (!sketches) return std::unexpected(sketches.error());
  for (const auto& r : sketches->rows) {
    auto i = plan.bucket_of(r.integer(0));
    if (i < 0) continue;
    // Merging keeps the visitors distinct: someone present in two hourly sketches of one bucket
    // counts once, which adding two estimates would not achieve.
    if (auto sketch = visitor_sketch::decode(r.text(1))) out[static_cast<std::size_t>(i)].visitors.merge(*sketch);
  }
  return out;
}

// Reads the first row without checking that there is one, so it suits only queries that return a
// row every time, such as an aggregate without GROUP BY.
template <class T>
result<T> first_integer(result<store::query_result> rows) {
  if (!rows) return std::unexpected(rows.error());
  return rows->first().integer(0);
}

std::int64_t rounded_div(std::int64_t numerator, std::int64_t denominator) {
  if (denominator == 0) return 0;
  // Adding half the divisor first rounds a half up: 1001 cents over 2 gives 1002 / 2 = 501, and
  // 1000 over 3 gives 1001 / 3 = 333. This holds for amounts of zero or more, since integer
  // division truncates towards zero.
  return (numerator + denominator / 2) / denominator;
}

}  // namespace

double conversion_rate(std::int64_t rsvps, std::int64_t unique_visitors) {
  if (unique_visitors == 0) return 0;
  // Scaling by 1000 before rounding and dividing by 10 after it leaves one decimal: 1 RSVP from 3
  // visitors gives 333.3, rounded to 333, so 33.3 percent. The result can exceed 100 when there
  // are more RSVPs than visitors.
  return std::round(static_cast<double>(rsvps) * 1000.0 / static_cast<double>(unique_visitors)) / 10.0;
}

result<nlohmann::json> traffic_series(store::connection& conn, scope s, std::int64_t id, const bucket_plan& plan) {
  auto buckets = sum_buckets(conn, s, id, plan, true);
  if (!buckets) return std::unexpected(buckets.error());
  const bool owner = s == scope::owner;
  if (owner) {
    auto created = conn.query(events_created_sql, {id, plan.range_start()});
    if (!created) return std::unexpected(created.error());
    for (const auto& r : created->rows) {
      auto i = plan.bucket_of(r.integer(0));
      if (i >= 0) ++(*buckets)[static_cast<std::size_t>(i)].new_events;
    }
  }
  // A visitor seen in three buckets appears in three points but once in this total, so the points
  // may add up to more than the total.
  auto unique_total = first_integer<std::int64_t>(
      conn.query(recent_visitors_sql, {static_cast<std::int64_t>(s), id, plan.range_start()}));
  if (!unique_total) return std::unexpected(unique_total.error());

  nlohmann::json data = nlohmann::json::array();
  activity total;
  std::int64_t new_events = 0;
  for (std::size_t i = 0; i < buckets->size(); ++i) {
    const auto& b = (*buckets)[i];
    // A sketch may overshoot by its error; a bucket never has more visitors than views.
    std::int64_t unique = b.visitors.empty() ? 0 : std::min(b.visitors.estimate(), b.sum.views);
    nlohmann::json point = {{"date", calendar::iso_utc(plan.starts[i])},
                            {"views", b.sum.views},
                            {"uniqueVisitors", unique},
                            {"rsvps", b.sum.rsvps},
                            {"checkIns", b.sum.check_ins}};
    if (owner) point["newEvents"] = b.new_events;
    data.push_back(std::move(point));
    total.views += b.sum.views;
    total.rsvps += b.sum.rsvps;
    total.check_ins += b.sum.check_ins;
    new_events += b.new_events;
  }
  nlohmann::json totals = {
      {"views", total.views}, {"uniqueVisitors", *unique_total}, {"rsvps", total.rsvps}, {"checkIns", total.check_ins}};
  if (owner)
    totals["newEvents"] = new_events;
  else
    totals["conversionRate"] = conversion_rate(total.rsvps, *unique_total);
  return nlohmann::json{
      {"range", {{"start", calendar::iso_utc(plan.range_start())}, {"end", calendar::iso_utc(plan.end)}}},
      {"data", std::move(data)},
      {"totals", std::move(totals)}};
}

result<nlohmann::json> revenue_series(store::connection& conn, scope s, std::int64_t id, const bucket_plan& plan) {
  auto buckets = sum_buckets(conn, s, id, plan, false);
  if (!buckets) return std::unexpected(buckets.error());
  nlohmann::json data = nlohmann::json::array();
  activity total;
  for (std::size_t i = 0; i < buckets->size(); ++i) {
    const auto& b = (*buckets)[i].sum;
    data.push_back({{"date", calendar::iso_utc(plan.starts[i])},
                    {"grossRevenue", b.gross_cents},
                    {"netRevenue", b.net_cents},
                    {"platformFees", b.fee_cents},
                    {"transactionCount", b.transactions}});
    // Sums stay in whole cents, so the totals equal the sum of the points exactly.
    total.gross_cents += b.gross_cents;
    total.net_cents += b.net_cents;
    total.fee_cents += b.fee_cents;
    total.transactions += b.transactions;
  }
  nlohmann::json totals = {{"grossRevenue", total.gross_cents},
                           {"netRevenue", total.net_cents},
                           {"platformFees", total.fee_cents},
                           {"transactionCount", total.transactions}};
  if (s == scope::owner) {
    // Averages of the gross, in whole cents rounded half up: avgPerTransaction divides by the
    // range's transactions; avgPerEvent by the owner's events with at least one sale in the range
    // (a sale is always in the past, so "last sale since the range start" is exactly that). Both
    // are 0 when their divisor is.
    auto selling = first_integer<std::int64_t>(conn.query(events_with_sales_sql, {id, plan.range_start()}));
    if (!selling) return std::unexpected(selling.error());
    totals["avgPerTransaction"] = rounded_div(total.gross_cents, total.transactions);
    totals["avgPerEvent"] = rounded_div(total.gross_cents, *selling);
  }
  return nlohmann::json{{"data", std::move(data)}, {"totals", std::move(totals)}};
}

result<nlohmann::json> marketing_stats(store::connection& conn, std::int64_t event_id, std::int64_t owner_id) {
  auto found = conn.query(event_counters_sql, {event_id});
  if (!found) return std::unexpected(found.error());
  // The check compares with the owner id passed in, not with the caller. event_marketing_stats
  // passes the owner of the event it has just loaded, so others admitted by its access check get
  // the figures too.
  if (found->empty() || found->first().integer(0) != owner_id) return fail(status::not_found, "Event not found");
  const auto& r = found->first();
  return nlohmann::json{{"eventLinkViews", r.integer(1)},
                        {"uniqueVisitors", r.integer(2)},
                        {"totalRSVPs", r.integer(3)},
                        {"totalCheckIns", r.integer(4)},
                        {"conversionRate", conversion_rate(r.integer(3), r.integer(2))}};
}

}  // namespace tavelo::analytics
