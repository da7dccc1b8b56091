// The insight series and statistics against what was written, over HTTP.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include "order_support_test.hpp"
#include "organiser_api.hpp"

namespace tavelo::testing {
namespace {

// Writes views, RSVPs, check-ins and ticket sales through the HTTP API, then reads the analytics
// series back and compares buckets and totals. Times are Unix milliseconds taken from the server's
// own answers and not from the test machine, because the tests move the server's clock. The checks
// run from the shape of the series, through a small fixture worked out by hand and the limit on
// public views, to a random history. That last test keeps its own list of facts and sorts them
// into the bucket dates the server returned.
constexpr std::int64_t hour = 3'600'000;
constexpr std::int64_t day = 24 * hour;

std::string id_text(std::int64_t id) { return std::to_string(id); }

// Sends the view without signing in, from a new client each time, so the visitorId in the body is
// what tells visitors apart. The status is left for the caller to check.
http_answer view(server_process& server, std::int64_t event, const std::string& visitor) {
  http_client anonymous;
  return anonymous.post_json(server.url("/api/public/events/" + id_text(event) + "/view"), {{"visitorId", visitor}});
}

TEST(Analytics, RangesHaveTheirBucketsAndAnythingElseIsRefused) {
  server_process server;
  organiser_api owner(server, "+15550109000");
  const auto event = owner.create_event("Range check");
  // The time of a first view serves as the server's present. It is taken before the series are
  // requested, so their last bucket must begin less than one bucket length before it.
  const std::int64_t now = parse_iso_ms(view(server, event, "v1").json().at("viewedAt"));

  struct kase {
    std::string range;
    std::size_t buckets;
  };
  // The longer ranges use wider buckets: 3M is 13 weeks or 91 days, 6M is 26 weeks or 182 days,
  // and 1Y is 12 calendar months.
  for (const auto& c :
       {kase{"1D", 24}, kase{"1W", 7}, kase{"1M", 30}, kase{"3M", 13}, kase{"6M", 26}, kase{"1Y", 12}}) {
    // The organiser's and the single event's series, for traffic and for revenue, must all share
    // the same buckets.
    const std::vector<std::string> bases = {"/api/analytics/dashboard/timeseries", "/api/analytics/revenue/timeseries",
                                            "/api/analytics/events/" + id_text(event) + "/timeseries",
                                            "/api/analytics/events/" + id_text(event) + "/revenue/timeseries"};
    for (const auto& base : bases) {
      auto answer = owner.get(base + "?range=" + c.range);
      ASSERT_EQ(answer.status, 200) << base << " " << c.range << " " << answer.body;
      auto data = answer.json().at("data");
      ASSERT_EQ(data.size(), c.buckets) << base << " " << c.range;
      std::vector<std::int64_t> starts;
      for (const auto& point : data) starts.push_back(parse_iso_ms(point.at("date")));
      EXPECT_LE(starts.back(), now) << c.range << ": the last bucket holds now";
      for (std::size_t i = 1; i < starts.size(); ++i) {
        // The distance between starts must be exact except for months, which run from 28 to 31
        // days.
        const std::int64_t step = starts[i] - starts[i - 1];
        if (c.range == "1D")
          EXPECT_EQ(step, hour);
        else if (c.range == "1W" || c.range == "1M")
          EXPECT_EQ(step, day);
        else if (c.range == "3M" || c.range == "6M")
          EXPECT_EQ(step, 7 * day);
        else
          EXPECT_TRUE(step >= 28 * day && step <= 31 * day) << "months are calendar months";
      }
      // The longest a bucket of this range can be. For 1Y that is 31 days, an upper bound that
      // holds in shorter months too.
      const std::int64_t unit = c.range == "1D"                        ? hour
                                : c.range == "1Y"                      ? 31 * day
                                : (c.range == "3M" || c.range == "6M") ? 7 * day
                                                                       : day;
      EXPECT_LT(now - starts.back(), unit) << c.range << ": the range ends now";
      if (c.range == "3M" || c.range == "6M") {
        // Day 0 of Unix time was a Thursday, so adding 3 makes Mondays divisible by 7: Monday 5
        // January 1970 is day 4, and 4 + 3 = 7.
        EXPECT_EQ((starts[0] / day + 3) % 7, 0) << "weeks start on Monday";
      }
      if (c.range == "1Y") {
        // time_t counts seconds here, hence the division. gmtime then reads the date in UTC, so a
        // month has to begin at midnight UTC on its first day.
        std::time_t t = starts[0] / 1000;
        EXPECT_EQ(std::gmtime(&t)->tm_mday, 1);
        EXPECT_EQ(starts[0] % day, 0);
      }
    }
  }
  // Ranges are matched exactly: lower case is refused, and "1Y%00" decodes to 1Y with a zero byte
  // behind it, which must not be cut down to a valid 1Y.
  for (const std::string bad : {"2W", "1d", "", "1Y%00"}) {
    EXPECT_EQ(owner.get("/api/analytics/dashboard/timeseries?range=" + bad).status, 400) << bad;
  }
  // Leaving the parameter out selects the default, whereas the empty value in the loop above is an
  // error.
  EXPECT_EQ(owner.get("/api/analytics/dashboard/timeseries").json().at("data").size(), 30u) << "the default is 1M";
}

// Builds a history small enough to add up by hand, so each expected total below can be traced to
// the requests that made it.
TEST(Analytics, TotalsOfASmallFixture) {
  server_process server;
  organiser_api owner(server, "+15550109010");
  organiser_api guest1(server, "+15550109011");
  organiser_api guest2(server, "+15550109012");
  const auto a = owner.create_event("A", {{"isPaid", true}, {"doorCoverPriceCents", 2000}});
  const auto b = owner.create_event("B", {{"isPaid", true}, {"doorCoverPriceCents", 1000}});
  // Visitor v1 comes twice, so event A has 4 views from 3 visitors.
  for (const char* v : {"v1", "v1", "v2", "v3"}) ASSERT_EQ(view(server, a, v).status, 201);
  ASSERT_EQ(view(server, b, "v1").status, 201);
  // The answer is kept because the check-in needs the attendee's id. The second guest only joins,
  // which leaves 2 RSVPs and 1 check-in.
  auto rsvp1 = guest1.post("/api/events/" + id_text(a) + "/rsvp", nullptr).json();
  guest2.post("/api/events/" + id_text(a) + "/rsvp", nullptr);
  owner.post("/api/events/" + id_text(a) + "/check-ins", {{"attendeeId", rsvp1.at("attendee").at("id")}});
  // Fees: 5 % of the gross plus 30 cents a ticket.
  EXPECT_EQ(buy_tickets(guest1, a, {{"quantity", 1}}).at("feeCents"), 130);
  // Two tickets at 2000 make 4000, so the fee is 200 + 2 * 30 = 260.
  EXPECT_EQ(buy_tickets(guest2, a, {{"quantity", 2}}).at("feeCents"), 260);
  // Without a quantity one ticket is sold: 5 % of 1000 is 50, plus 30 makes 80.
  EXPECT_EQ(buy_tickets(guest1, b, nlohmann::json::object()).at("feeCents"), 80);
  // Orders never paid carry no revenue.
  place_order(guest2, a, {{"quantity", 3}});
  // A declined payment answers 402 and leaves the order unpaid, so like the one placed above it
  // must not show up in the revenue.
  ASSERT_EQ(pay_order(guest2, place_order(guest2, b), "tok_declined").status, 402);

  auto stats = owner.get("/api/analytics/events/" + id_text(a) + "/marketing/stats").json();
  // The conversion rate is RSVPs per distinct visitor, not per view: 2 / 3 gives 66.7 after
  // rounding to one decimal.
  EXPECT_EQ(stats, (nlohmann::json{{"eventLinkViews", 4},
                                   {"uniqueVisitors", 3},
                                   {"totalRSVPs", 2},
                                   {"totalCheckIns", 1},
                                   {"conversionRate", 66.7}}));
  auto event_series = owner.get("/api/analytics/events/" + id_text(a) + "/timeseries?range=1D").json();
  EXPECT_EQ(
      event_series.at("totals"),
      (nlohmann::json{{"views", 4}, {"uniqueVisitors", 3}, {"rsvps", 2}, {"checkIns", 1}, {"conversionRate", 66.7}}));
  // Event A sold 1 + 2 tickets at 2000, so the gross is 6000, the fees are 130 + 260 = 390 and the
  // net is 5610, in 2 transactions.
  auto event_revenue = owner.get("/api/analytics/events/" + id_text(a) + "/revenue/timeseries?range=1W").json();
  EXPECT_EQ(
      event_revenue.at("totals"),
      (nlohmann::json{{"grossRevenue", 6000}, {"netRevenue", 5610}, {"platformFees", 390}, {"transactionCount", 2}}));
  auto dashboard = owner.get("/api/analytics/dashboard/timeseries?range=1W").json();
  // Views add up over both events, 4 + 1 = 5, but v1 saw both and counts once, so there are still
  // 3 unique visitors.
  EXPECT_EQ(dashboard.at("totals"),
            (nlohmann::json{{"views", 5}, {"uniqueVisitors", 3}, {"rsvps", 2}, {"checkIns", 1}, {"newEvents", 2}}));
  // avgPerTransaction: gross per sale, 7000 / 3 rounded; avgPerEvent: gross per event that sold.
  auto revenue = owner.get("/api/analytics/revenue/timeseries?range=1M").json();
  // Event B adds 1000 gross and 80 in fees to event A's figures, giving 7000 and 470. Two events
  // sold something, so avgPerEvent is 7000 / 2 = 3500.
  EXPECT_EQ(revenue.at("totals"), (nlohmann::json{{"grossRevenue", 7000},
                                                  {"netRevenue", 6530},
                                                  {"platformFees", 470},
                                                  {"transactionCount", 3},
                                                  {"avgPerTransaction", 2333},
                                                  {"avgPerEvent", 3500}}));
  // Another organiser's dashboard holds none of it.
  EXPECT_EQ(guest1.get("/api/analytics/dashboard/timeseries?range=1W").json().at("totals").at("views"), 0);
}

TEST(Analytics, PublicViewsAreThrottledPerAddress) {
  server_process server;
  organiser_api owner(server, "+15550109020");
  const auto event = owner.create_event("Popular");
  // 241 tries span at most one minute boundary, so one window sees more than the 120 allowed.
  int refused_at = -1;
  // Stops at the first refusal. Split over two windows, 241 tries put at least 121 into one of
  // them, so a refusal must come wherever the minute boundary falls.
  for (int i = 0; i < 241 && refused_at < 0; ++i) {
    auto answer = view(server, event, "flood");
    if (answer.status == 429)
      refused_at = i;
    else
      ASSERT_EQ(answer.status, 201) << answer.body;
  }
  // The index starts at 0, so a first refusal at 120 means that exactly 120 views were accepted. A
  // boundary crossed on the way makes it later, never earlier.
  EXPECT_GE(refused_at, 120);
  // Created without being published, so it stays a draft.
  const auto draft =
      owner.post("/api/events", {{"name", "Hidden"}, {"startDate", "2030-01-01T00:00:00Z"}}).json().at("id");
  // Moves past the window that was just used up. Otherwise the two checks below would get 429
  // instead of 404 and 400.
  server.advance_clock(std::chrono::minutes(2));
  EXPECT_EQ(view(server, draft, "v").status, 404) << "drafts have no public page";
  EXPECT_EQ(view(server, event, std::string(65, 'x')).status, 400);
}

// Random writes spread over months; every series must equal the raw rows bucketed by hand.
TEST(Analytics, RollupsEqualTheRawRowsAfterRandomWrites) {
  server_process server;
  organiser_api owner(server, "+15550109030");
  // A fixed seed repeats the same sequence on each run, so a failure can be reproduced with the
  // same build.
  std::mt19937 rng(7);
  // Both ends are included: roll(0, 1) is a coin toss and roll(0, 5) has six outcomes.
  auto roll = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

  // One written row as the test remembers it. The event is an index into events and not a database
  // id, and the money fields stay 0 for anything but an order.
  struct fact {
    std::int64_t at;
    std::size_t event;
    std::string visitor;  // views only
    std::int64_t gross = 0, fee = 0, net = 0;
  };
  std::vector<fact> views, rsvps, check_ins, orders, created;
  std::vector<std::int64_t> events;
  std::vector<std::pair<std::size_t, std::int64_t>> unchecked;  // (event, attendee id)
  // The fact is stored before the id is appended, because events.size() is the new event's index
  // only until then.
  auto add_event = [&] {
    auto id =
        owner.create_event("E" + std::to_string(events.size()), {{"isPaid", true}, {"doorCoverPriceCents", 1500}});
    created.push_back(
        {parse_iso_ms(owner.get("/api/events/" + id_text(id)).json().at("createdAt")), events.size(), {}});
    events.push_back(id);
  };
  add_event();
  add_event();
  constexpr int steps = 30;
  for (int step = 0; step < steps; ++step) {
    // Thirty steps of at most 240 hours come to 300 days at the most, so the 1Y range covers the
    // whole history while shorter ranges may have to leave facts out.
    server.advance_clock(std::chrono::hours(roll(1, 240)));
    // A step can skip up to ten days, so the owner's tokens are renewed before they are used
    // again.
    owner.renew();
    // A third event halfway through puts a creation at a later time than the first two.
    if (step == steps / 2) add_event();
    for (int k = roll(0, 5); k > 0; --k) {
      std::size_t e = static_cast<std::size_t>(roll(0, static_cast<int>(events.size()) - 1));
      // Just eight names are drawn from, so visitors return within a bucket, across buckets and
      // across events.
      std::string visitor = "visitor-" + std::to_string(roll(0, 7));
      auto answer = view(server, events[e], visitor);
      ASSERT_EQ(answer.status, 201) << answer.body;
      views.push_back({parse_iso_ms(answer.json().at("viewedAt")), e, visitor});
    }
    if (roll(0, 1)) {
      // Each step uses its own phone number, +15550121000 for step 0, so a guest never joins twice
      // and 201 can be required.
      organiser_api guest(server, "+1555012" + std::to_string(1000 + step));
      std::size_t e = static_cast<std::size_t>(roll(0, static_cast<int>(events.size()) - 1));
      auto joined = guest.post("/api/events/" + id_text(events[e]) + "/rsvp", nullptr);
      ASSERT_EQ(joined.status, 201) << joined.body;
      rsvps.push_back({parse_iso_ms(joined.json().at("attendee").at("createdAt")), e, {}});
      unchecked.emplace_back(e, joined.json().at("attendee").at("id"));
      if (roll(0, 1)) {
        auto bought = buy_tickets(guest, events[e], {{"quantity", roll(1, 3)}});
        // The amounts come from the server's answer, so this test compares the sums in the series
        // and leaves the fee rule to the fixture above.
        orders.push_back({parse_iso_ms(bought.at("paidAt")),
                          e,
                          {},
                          bought.at("grossCents"),
                          bought.at("feeCents"),
                          bought.at("netCents")});
      }
    }
    if (!unchecked.empty() && roll(0, 2) == 0) {
      // The pair is copied here, so its values remain valid after pop_back removes the element.
      auto [e, attendee] = unchecked.back();
      unchecked.pop_back();
      auto done = owner.post("/api/events/" + id_text(events[e]) + "/check-ins", {{"attendeeId", attendee}});
      ASSERT_EQ(done.status, 200) << done.body;
      check_ins.push_back({parse_iso_ms(done.json().at("checkedInAt")), e, {}});
    }
  }
  ASSERT_FALSE(views.empty());

  // Buckets from the answer's dates; the last one runs to now.
  auto bucket_of = [](const nlohmann::json& data, std::int64_t at) -> int {
    int found = -1;
    for (std::size_t i = 0; i < data.size(); ++i) {
      if (parse_iso_ms(data[i].at("date")) <= at) found = static_cast<int>(i);
    }
    return found;
  };
  // No event means the organiser's whole dashboard, where every fact counts.
  auto in_scope = [](const fact& f, std::optional<std::size_t> event) { return !event || f.event == *event; };

  for (const std::string range : {"1D", "1W", "1M", "3M", "6M", "1Y"}) {
    // Each range is checked twice, once over all events and once for the first event alone, so
    // facts leaking in from other events would show.
    for (std::optional<std::size_t> scope : {std::optional<std::size_t>{}, std::optional<std::size_t>{0}}) {
      const std::string prefix = scope ? "/api/analytics/events/" + id_text(events[*scope]) : "/api/analytics";
      auto traffic = owner.get(prefix + (scope ? "/timeseries" : "/dashboard/timeseries") + "?range=" + range).json();
      auto money =
          owner.get(prefix + (scope ? "/revenue/timeseries" : "/revenue/timeseries") + "?range=" + range).json();
      const auto& data = traffic.at("data");
      const std::size_t n = data.size();
      std::vector<std::int64_t> v(n), r(n), c(n), ne(n), gross(n), fee(n), net(n), tx(n);
      // Visitors are kept as sets per bucket and for the range, because someone seen in two
      // buckets counts once in each but only once in the total.
      std::vector<std::set<std::string>> bucket_visitors(n);
      std::set<std::string> range_visitors;
      for (const auto& f : views) {
        int b = bucket_of(data, f.at);
        if (b < 0 || !in_scope(f, scope)) continue;
        ++v[static_cast<std::size_t>(b)];
        bucket_visitors[static_cast<std::size_t>(b)].insert(f.visitor);
        range_visitors.insert(f.visitor);
      }
      // RSVPs, check-ins and creations are counted alike. The pairs hold pointers, so the loop
      // reads the original lists and adds to the counters declared above.
      for (const auto& [facts, into] : {std::pair{&rsvps, &r}, std::pair{&check_ins, &c}, std::pair{&created, &ne}}) {
        for (const auto& f : *facts) {
          int b = bucket_of(data, f.at);
          if (b >= 0 && in_scope(f, scope)) ++(*into)[static_cast<std::size_t>(b)];
        }
      }
      for (const auto& f : orders) {
        // Orders are placed by the dates of the revenue answer, which is a separate request. The
        // counters are sized from the traffic series, so both must have the same number of
        // buckets.
        int b = bucket_of(money.at("data"), f.at);
        if (b < 0 || !in_scope(f, scope)) continue;
        auto i = static_cast<std::size_t>(b);
        gross[i] += f.gross, fee[i] += f.fee, net[i] += f.net, ++tx[i];
      }
      const std::string where = range + (scope ? " event" : " dashboard");
      for (std::size_t i = 0; i < n; ++i) {
        const auto& p = data[i];
        EXPECT_EQ(p.at("views"), v[i]) << where << " bucket " << i;
        EXPECT_EQ(p.at("rsvps"), r[i]) << where << " bucket " << i;
        EXPECT_EQ(p.at("checkIns"), c[i]) << where << " bucket " << i;
        // A bucket's unique visitors may differ by one from the exact set, whereas the total for
        // the range below must match exactly.
        EXPECT_NEAR(p.at("uniqueVisitors").get<double>(), static_cast<double>(bucket_visitors[i].size()), 1.0)
            << where << " bucket " << i;
        // The newEvents figure is compared on the dashboard only, not in the series of a single
        // event.
        if (!scope) {
          EXPECT_EQ(p.at("newEvents"), ne[i]) << where << " bucket " << i;
        }
        const auto& m = money.at("data")[i];
        EXPECT_EQ(m.at("grossRevenue"), gross[i]) << where << " bucket " << i;
        EXPECT_EQ(m.at("platformFees"), fee[i]) << where << " bucket " << i;
        EXPECT_EQ(m.at("netRevenue"), net[i]) << where << " bucket " << i;
        EXPECT_EQ(m.at("transactionCount"), tx[i]) << where << " bucket " << i;
      }
      // Distinct over the whole range, not the sum of the buckets.
      EXPECT_EQ(traffic.at("totals").at("uniqueVisitors"), range_visitors.size()) << where;
      // The 64-bit start value sets the type accumulate adds in. A plain 0 would make it sum in
      // int.
      auto sum = [](const std::vector<std::int64_t>& xs) {
        return std::accumulate(xs.begin(), xs.end(), std::int64_t{0});
      };
      // The totals have to equal the hand-made buckets added up, so a fact lost or counted twice
      // between the two shows here.
      EXPECT_EQ(traffic.at("totals").at("views"), sum(v)) << where;
      EXPECT_EQ(money.at("totals").at("grossRevenue"), sum(gross)) << where;
    }
  }
}

}  // namespace
}  // namespace tavelo::testing
