// Geofences of an event and their alerts, through the real server.
#include <gtest/gtest.h>

#include <stdexcept>

#include "concurrent_requests.hpp"
#include "organiser_api.hpp"
#include "store/database.hpp"

namespace tavelo::testing {
namespace {

std::string zone_path(std::int64_t id, const std::string& rest = {}) {
  return "/api/geofences/" + std::to_string(id) + rest;
}
std::string list_path(std::int64_t event_id) { return "/api/geofences?eventId=" + std::to_string(event_id); }

nlohmann::json zone_body(std::int64_t event_id, const std::string& name) {
  // Valid as it stands, with `enabled` left out so that the server's default applies. The edit
  // test relies on the 40.7 to show that an untouched field keeps its value.
  return {{"eventId", event_id}, {"name", name}, {"latitude", 40.7}, {"longitude", -74}, {"radiusMeters", 150}};
}

std::int64_t create_zone(organiser_api& owner, std::int64_t event_id, const std::string& name) {
  auto created = owner.post("/api/geofences", zone_body(event_id, name));
  // Throws because gtest's ASSERT macros cannot be used in a function that returns a value; the
  // exception still fails the test that called it.
  if (created.status != 201) throw std::runtime_error("create geofence: " + created.body);
  return created.json().at("id").get<std::int64_t>();
}

// Runs statements on the server's database directly, as a guest's app reporting through another
// service would leave rows behind.
std::int64_t run_sql(const server_process& server, const std::string& sql,
                     std::initializer_list<store::value> params = {}) {
  // The database is opened anew for each call. The result is the first column of the first row as
  // an integer, or 0 when there are no rows, so a statement that yields a row should put an
  // integer first; the inserts below do so with RETURNING id.
  auto db = store::open_database(server.database_url(), 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  auto conn = (*db)->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  auto rows = (*conn)->query(sql, params);
  if (!rows) throw std::runtime_error(describe(rows.error()));
  return rows->empty() ? 0 : rows->first().integer(0);
}

// Refused bodies come first, so that the empty list after them proves none was stored; then the
// accepted ones are read back in the order they were created.
TEST(Geofences, CreateChecksEveryFieldAndTheListAnswersWhatWasStored) {
  server_process server;
  organiser_api owner(server, "+15550130000");
  const std::int64_t event = owner.create_event("Harbour night");

  struct kase {
    nlohmann::json change;  // applied over a valid body; null removes the field
    std::string field;
  };
  // The field names keep their quotes because the message must contain them quoted. Several values
  // sit just past a limit: radius 9 and 50001 are refused here, while 10 and 50000 are accepted
  // further down.
  const kase refused[] = {
      {{{"eventId", nullptr}}, "'eventId'"},
      {{{"eventId", "1"}}, "'eventId'"},
      {{{"eventId", 0}}, "'eventId'"},
      {{{"name", nullptr}}, "'name'"},
      {{{"name", "  "}}, "'name'"},
      {{{"name", 7}}, "'name'"},
      {{{"name", std::string(101, 'x')}}, "'name'"},
      {{{"latitude", nullptr}}, "'latitude'"},
      {{{"latitude", 90.0001}}, "'latitude'"},
      {{{"latitude", -91}}, "'latitude'"},
      {{{"latitude", "40.7"}}, "'latitude'"},
      {{{"longitude", nullptr}}, "'longitude'"},
      {{{"longitude", 180.5}}, "'longitude'"},
      {{{"longitude", -181}}, "'longitude'"},
      {{{"radiusMeters", nullptr}}, "'radiusMeters'"},
      {{{"radiusMeters", 9}}, "'radiusMeters'"},
      {{{"radiusMeters", 50001}}, "'radiusMeters'"},
      {{{"radiusMeters", 150.5}}, "'radiusMeters'"},
      {{{"enabled", "yes"}}, "'enabled'"},
  };
  for (const auto& c : refused) {
    // Each case starts again from a valid body, so the one changed field is the only possible
    // reason for the refusal.
    nlohmann::json body = zone_body(event, "Gate");
    for (const auto& [key, value] : c.change.items()) {
      // Null is a marker for this loop and is not sent: the key is erased, which tests a missing
      // field.
      if (value.is_null()) {
        body.erase(key);
      } else {
        body[key] = value;
      }
    }
    auto answer = owner.post("/api/geofences", body);
    EXPECT_EQ(answer.status, 400) << body.dump() << " -> " << answer.body;
    EXPECT_NE(answer.message().find(c.field), std::string::npos) << body.dump() << " -> " << answer.body;
  }
  EXPECT_EQ(owner.get(list_path(event)).json(), nlohmann::json::array()) << "no refused zone was stored";

  // The edges of each range are inside it.
  const nlohmann::json accepted[] = {
      {{"eventId", event}, {"name", "North pole"}, {"latitude", 90}, {"longitude", 180}, {"radiusMeters", 10}},
      {{"eventId", event},
       {"name", "South pole"},
       {"latitude", -90},
       {"longitude", -180},
       {"radiusMeters", 50000},
       {"enabled", false}},
      {{"eventId", event}, {"name", "Pier 17"}, {"latitude", 40.7061}, {"longitude", -74.0037}, {"radiusMeters", 150}},
  };
  for (const auto& body : accepted) {
    auto answer = owner.post("/api/geofences", body);
    ASSERT_EQ(answer.status, 201) << body.dump() << " -> " << answer.body;
    // Where the body does not name `enabled`, value() falls back to true, the expected default;
    // the South pole body says false and must get false back.
    EXPECT_EQ(answer.json().at("enabled"), body.value("enabled", true)) << "switched on unless said otherwise";
  }
  auto list = owner.get(list_path(event));
  ASSERT_EQ(list.status, 200) << list.body;
  const nlohmann::json zones = list.json();
  ASSERT_EQ(zones.size(), 3U);
  // Third in the list because it was created third; the order is part of what is checked.
  const auto& pier = zones.at(2);
  EXPECT_EQ(pier.at("name"), "Pier 17") << "oldest first";
  EXPECT_DOUBLE_EQ(pier.at("latitude").get<double>(), 40.7061);
  EXPECT_DOUBLE_EQ(pier.at("longitude").get<double>(), -74.0037);
  EXPECT_EQ(pier.at("radiusMeters"), 150);
  EXPECT_EQ(pier.at("enabled"), true);
  EXPECT_EQ(zones.at(1).at("enabled"), false);

  // Another event's list stays apart; the list needs an event.
  const std::int64_t other_event = owner.create_event("Other night");
  // The new event has no zones, so any entry here would have leaked from the first event's list.
  EXPECT_EQ(owner.get(list_path(other_event)).json(), nlohmann::json::array());
  EXPECT_EQ(owner.get("/api/geofences").status, 400);
  EXPECT_EQ(owner.get("/api/geofences?eventId=abc").status, 400);
}

// Two zones are made so that every change to `zone` can be checked against `kept`, which must come
// through the edits and the deletion with its alert.
TEST(Geofences, EditSwitchDeleteAndAlerts) {
  server_process server;
  organiser_api owner(server, "+15550130100");
  organiser_api guest(server, "+15550130101");
  const std::int64_t event = owner.create_event("Rooftop");
  const std::int64_t zone = create_zone(owner, event, "Entrance");
  const std::int64_t kept = create_zone(owner, event, "Car park");

  // An edit changes what it names and nothing else; a bad field changes nothing.
  auto edited = owner.patch(zone_path(zone), {{"name", "Main entrance"}, {"radiusMeters", 300}});
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json().at("name"), "Main entrance");
  EXPECT_EQ(edited.json().at("radiusMeters"), 300);
  // The latitude was not in the patch, so it must still be the one from zone_body.
  EXPECT_DOUBLE_EQ(edited.json().at("latitude").get<double>(), 40.7);
  // The name in this patch is valid and only the latitude is not. The list read below still shows
  // \"Main entrance\", so the valid half was not applied on its own.
  EXPECT_EQ(owner.patch(zone_path(zone), {{"name", "X"}, {"latitude", 95}}).status, 400);
  EXPECT_EQ(owner.patch(zone_path(zone), {{"eventId", event}}).status, 400) << "a zone stays with its event";
  EXPECT_EQ(owner.get(list_path(event)).json().at(0).at("name"), "Main entrance");

  // The switch takes the new state and nothing else.
  EXPECT_EQ(owner.patch(zone_path(zone, "/toggle"), nlohmann::json::object()).status, 400);
  // The text \"false\" is not a boolean and must not be converted to one.
  EXPECT_EQ(owner.patch(zone_path(zone, "/toggle"), {{"enabled", "false"}}).status, 400);
  // The body carries the wanted state, so the path sets the switch rather than flipping it. Each
  // answer is followed by a read of the list, to show that the state was stored.
  ASSERT_EQ(owner.patch(zone_path(zone, "/toggle"), {{"enabled", false}}).status, 200);
  EXPECT_EQ(owner.get(list_path(event)).json().at(0).at("enabled"), false);
  ASSERT_EQ(owner.patch(zone_path(zone, "/toggle"), {{"enabled", true}}).status, 200);
  EXPECT_EQ(owner.get(list_path(event)).json().at(0).at("enabled"), true);

  // Alerts: newest first, bounded by the limit, the guest named while their account exists.
  for (int i = 0; i < 3; ++i) {
    // The three rows are one millisecond apart. The last, at i = 2, is the only \"exited\" one and
    // the newest, so it must come back at index 0 with a time ending in .002Z.
    run_sql(server,
            "INSERT INTO geofence_alerts (geofence_id, user_id, kind, created_at) VALUES ($1, $2, $3, $4) RETURNING id",
            {zone, guest.user_id(), std::string(i == 2 ? "exited" : "entered"), std::int64_t{1'800'000'000'000 + i}});
  }
  // This alert has no user, which stands for a guest whose account is gone: the list must give
  // `user` as null and still show the alert. It also belongs to the other zone, so it must not
  // appear among the three above.
  run_sql(server, "INSERT INTO geofence_alerts (geofence_id, kind, created_at) VALUES ($1, 'entered', 1) RETURNING id",
          {kept});
  auto alerts = owner.get(zone_path(zone, "/alerts?limit=50"));
  ASSERT_EQ(alerts.status, 200) << alerts.body;
  ASSERT_EQ(alerts.json().size(), 3U) << "only this zone's alerts";
  EXPECT_EQ(alerts.json().at(0).at("kind"), "exited");
  EXPECT_EQ(alerts.json().at(0).at("user").at("id"), guest.user_id());
  EXPECT_EQ(alerts.json().at(0).at("createdAt"), "2027-01-15T08:00:00.002Z");
  // Three alerts exist, so a limit of 2 has to cut one off.
  EXPECT_EQ(owner.get(zone_path(zone, "/alerts?limit=2")).json().size(), 2U);
  // One more than the limit of 50 accepted above; it is refused, not lowered to the maximum.
  EXPECT_EQ(owner.get(zone_path(zone, "/alerts?limit=51")).status, 400);
  EXPECT_EQ(owner.get(zone_path(kept, "/alerts")).json().at(0).at("user"), nullptr);

  // Deleting takes the zone and its alerts, and only them.
  auto deleted = owner.del(zone_path(zone));
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  // A second delete finds nothing, and the zone's other paths answer 404 in the same way.
  EXPECT_EQ(owner.del(zone_path(zone)).status, 404);
  EXPECT_EQ(owner.patch(zone_path(zone, "/toggle"), {{"enabled", false}}).status, 404);
  EXPECT_EQ(owner.get(zone_path(zone, "/alerts")).status, 404);
  auto left = owner.get(list_path(event)).json();
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(left.at(0).at("id"), kept);
  // Counted in the table itself, because the alerts path now answers 404 and could not show rows
  // left behind.
  EXPECT_EQ(run_sql(server, "SELECT COUNT(*) FROM geofence_alerts WHERE geofence_id = $1", {zone}), 0);
  EXPECT_EQ(run_sql(server, "SELECT COUNT(*) FROM geofence_alerts WHERE geofence_id = $1", {kept}), 1);
}

// Every path is tried by an organiser who does not own the event. The answer must be 404, which
// does not reveal that the zone exists, and the owner's view must be unchanged afterwards.
TEST(Geofences, AnotherOrganiserFindsNothingAndChangesNothing) {
  server_process server;
  organiser_api owner(server, "+15550130200");
  organiser_api stranger(server, "+15550130201");
  const std::int64_t event = owner.create_event("Private garden");
  const std::int64_t zone = create_zone(owner, event, "Garden gate");

  struct kase {
    std::string method;
    std::string path;
    nlohmann::json body;
  };
  // The bodies are valid for their paths, so ownership is the only ground for refusing them.
  // DELETE comes last, so the earlier attempts are aimed at a zone that is still there even if
  // that delete were to succeed.
  const kase attempts[] = {
      {"GET", list_path(event), nullptr},
      {"POST", "/api/geofences", zone_body(event, "Mine now")},
      {"PATCH", zone_path(zone), {{"name", "Taken"}}},
      {"PATCH", zone_path(zone, "/toggle"), {{"enabled", false}}},
      {"GET", zone_path(zone, "/alerts"), nullptr},
      {"DELETE", zone_path(zone), nullptr},
  };
  for (const auto& a : attempts) {
    http_answer answer = a.method == "GET"     ? stranger.get(a.path)
                         : a.method == "POST"  ? stranger.post(a.path, a.body)
                         : a.method == "PATCH" ? stranger.patch(a.path, a.body)
                                               : stranger.del(a.path);
    EXPECT_EQ(answer.status, 404) << a.method << " " << a.path << " -> " << answer.body;
    // The refusal must not give away the event's name either.
    EXPECT_EQ(answer.body.find("Private garden"), std::string::npos);
  }
  // A zone that exists elsewhere and one that exists nowhere read alike.
  EXPECT_EQ(stranger.del(zone_path(zone)).message(), "Geofence " + std::to_string(zone) + " not found");
  // Read as the owner: one zone rules out the POST and the DELETE, the old name rules out the
  // edit, and `enabled` rules out the switch.
  auto list = owner.get(list_path(event)).json();
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(list.at(0).at("name"), "Garden gate");
  EXPECT_EQ(list.at(0).at("enabled"), true);
}

// With 95 zones in place, 12 creates are sent together for the 5 places left. A server that
// counted and inserted in separate, unguarded steps could let more than 5 through.
TEST(Geofences, ConcurrentCreatesStopAtTheCapOfAnEvent) {
  server_process server;
  organiser_api owner(server, "+15550130300");
  const std::int64_t event = owner.create_event("Festival grounds");
  constexpr int cap = 100;
  for (int i = 0; i < cap - 5; ++i) create_zone(owner, event, "Zone " + std::to_string(i));

  // The parallel requests go through the clients that all_at_once hands to the callback, not
  // through `owner`, so they need the token on its own.
  const std::string token = owner.tokens().access_token;
  auto answers = all_at_once(12, [&](int i, http_client& client) {
    return client.post_json(server.url("/api/geofences"), zone_body(event, "Late " + std::to_string(i)), token);
  });
  int created = 0;
  for (const auto& a : answers) {
    if (a.status == 201) {
      ++created;
    } else {
      // The 7 creates that do not fit must be refused as a conflict and not fail in some other
      // way.
      EXPECT_EQ(a.status, 409) << a.body;
    }
  }
  EXPECT_EQ(created, 5);
  // The rows are counted as well as the answers, so a zone stored behind a refusal would show up.
  EXPECT_EQ(run_sql(server, "SELECT COUNT(*) FROM geofences WHERE event_id = $1", {event}), cap);
}

}  // namespace
}  // namespace tavelo::testing
