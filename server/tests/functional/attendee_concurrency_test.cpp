// RSVPs and check-ins raced through two server instances on one database: the capacity, the
// one-row-per-person rule and every counter hold without any lock wider than the rows they touch.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "concurrent_requests.hpp"
#include "http_client.hpp"
#include "organiser_api.hpp"
#include "postgres_cluster.hpp"
#include "server_process.hpp"
#include "sign_in.hpp"
#include "store/database.hpp"

namespace tavelo::testing {
namespace {

// Few seats and many more people than seats, each asking twice (once per instance): every seat is
// fought over and every person races themselves. Small enough to sign everyone in within one
// hour's sign-in allowance of the test's single address.
constexpr std::int64_t seats = 4;
constexpr int seat_seekers = 9;
constexpr int waitlisters = 3;
constexpr int check_in_attempts = 6;

std::string event_path(std::int64_t id, const std::string& rest) { return "/api/events/" + std::to_string(id) + rest; }

// What the database really holds for the event, read directly.
struct stored {
  std::int64_t rows = 0, attendee_count = 0, check_in_count = 0;
  std::map<std::string, std::int64_t> rows_by_status, counted_by_status;
};

stored read_stored(const std::string& database_url, std::int64_t event_id) {
  auto db = store::open_database(database_url, 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  auto conn = (*db)->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  auto query = [&](std::string_view sql) {
    auto rows = (*conn)->query(sql, {event_id});
    if (!rows) throw std::runtime_error(describe(rows.error()));
    return std::move(*rows);
  };
  stored s;
  s.rows = query("SELECT COUNT(*) FROM attendees WHERE event_id = $1").first().integer(0);
  auto e = query("SELECT attendee_count, check_in_count FROM events WHERE id = $1");
  s.attendee_count = e.first().integer(0);
  s.check_in_count = e.first().integer(1);
  for (const auto& r : query("SELECT status, COUNT(*) FROM attendees WHERE event_id = $1 GROUP BY status").rows) {
    s.rows_by_status[r.text(0)] = r.integer(1);
  }
  for (const auto& r : query("SELECT status, attendees FROM attendee_status_counts WHERE event_id = $1").rows) {
    if (r.integer(1) != 0) s.counted_by_status[r.text(0)] = r.integer(1);
  }
  return s;
}

class AttendeeConcurrency : public ::testing::Test {
 protected:
  AttendeeConcurrency()
      : dir_(std::filesystem::temp_directory_path() / ("tavelo-attendee-race-" + std::to_string(::getpid()))),
        database_url_(make_database_url()),
        a_(server_options{{}, database_url_, dir_ / "outbox.jsonl"}),
        b_(server_options{{}, database_url_, dir_ / "outbox.jsonl"}) {}
  ~AttendeeConcurrency() override { std::filesystem::remove_all(dir_); }

  std::string make_database_url() {
    std::filesystem::create_directories(dir_);
    return testing_on_postgres() ? shared_postgres().create_database() : "sqlite:" + (dir_ / "shared.db").string();
  }
  server_process& instance(int i) { return i % 2 ? b_ : a_; }

  std::filesystem::path dir_;
  std::string database_url_;
  server_process a_;
  server_process b_;
};

TEST_F(AttendeeConcurrency, RacedRsvpsNeverPassTheCapacityAndKeepEveryCounter) {
  organiser_api owner(a_, "+15550109000");
  const std::int64_t id = owner.create_event("Tiny room", {{"maxCapacity", seats}});
  std::vector<std::string> tokens;
  for (int i = 0; i < seat_seekers + waitlisters; ++i) {
    http_client client;
    tokens.push_back(sign_in(instance(i), client, "+155501091" + std::to_string(10 + i)).access_token);
  }

  // Each person asks once through each instance; the waitlisters ask for the waitlist.
  const int people = seat_seekers + waitlisters;
  auto answers = all_at_once(2 * people, [&](int i, http_client& client) {
    const int person = i / 2;
    const nlohmann::json body =
        person < seat_seekers ? nlohmann::json(nullptr) : nlohmann::json{{"status", "requested"}};
    return client.post_json(instance(i).url(event_path(id, "/rsvp")), body, tokens[static_cast<std::size_t>(person)]);
  });

  int seated = 0;
  for (int person = 0; person < people; ++person) {
    const auto& first = answers[static_cast<std::size_t>(2 * person)];
    const auto& second = answers[static_cast<std::size_t>(2 * person + 1)];
    std::multiset<long> statuses = {first.status, second.status};
    SCOPED_TRACE("person " + std::to_string(person) + ": " + first.body + " | " + second.body);
    if (statuses == std::multiset<long>{201, 200}) {
      EXPECT_EQ(first.json().at("attendee").at("id"), second.json().at("attendee").at("id")) << "one row per person";
      if (person < seat_seekers)
        ++seated;
      else
        EXPECT_EQ(first.json().at("attendee").at("status"), "requested");
    } else {
      EXPECT_LT(person, seat_seekers) << "a waitlist request is never refused";
      EXPECT_EQ(statuses, (std::multiset<long>{409, 409})) << "refused twice, as the event is full";
    }
  }
  // Waitlist requests count among the event's attendees, so those that came first hold seats too.
  EXPECT_LE(seated, seats) << "no seat is taken twice";
  EXPECT_GE(seated + waitlisters, seats) << "nobody is refused while a seat is free";

  // One guest checked in through both instances at once: one check-in, every answer the same.
  auto page = owner.get(event_path(id, "/attendees?status=signed_up&limit=100")).json();
  ASSERT_FALSE(page.at("attendees").empty());
  const std::int64_t guest = page.at("attendees")[0].at("id");
  const std::string owner_token = [&] {
    http_client client;
    a_.advance_clock(std::chrono::minutes(1));  // past the wait between two codes for one number
    return sign_in(a_, client, "+15550109000").access_token;
  }();
  auto check_ins = all_at_once(check_in_attempts, [&](int i, http_client& client) {
    return client.post_json(instance(i).url(event_path(id, "/check-ins")), {{"attendeeId", guest}}, owner_token);
  });
  for (const auto& c : check_ins) {
    EXPECT_EQ(c.status, 200) << c.body;
    if (c.status == 200) {
      EXPECT_EQ(c.json().at("checkedInAt"), check_ins[0].json().at("checkedInAt"));
    }
  }

  const stored s = read_stored(database_url_, id);
  EXPECT_EQ(s.rows, seated + waitlisters);
  EXPECT_EQ(s.attendee_count, s.rows) << "the event's counter is its rows";
  EXPECT_EQ(s.counted_by_status, s.rows_by_status) << "the status counters are the rows";
  EXPECT_EQ(s.rows_by_status.at("checked_in"), 1);
  EXPECT_EQ(s.check_in_count, 1);
  // What the organiser sees comes from those counters.
  auto all = owner.get(event_path(id, "/attendees")).json();
  EXPECT_EQ(all.at("total"), s.rows);
  EXPECT_EQ(all.at("statistics").at("signedUpAttendees"), seated - 1);
  EXPECT_EQ(all.at("statistics").at("checkedInAttendees"), 1);
}

}  // namespace
}  // namespace tavelo::testing
