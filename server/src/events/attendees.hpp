#pragma once
// The guest list of one event: pages with search, filter and per-status statistics; joining
// (RSVP or waitlist request); and check-in at the door.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "events/event.hpp"
#include "store/database.hpp"

namespace tavelo::events {

inline constexpr std::string_view attendee_statuses[] = {"signed_up", "confirmed",          "verified",
                                                         "pending",   "requested",          "checked_in",
                                                         "rejected",  "cancelled_attendee", "no_show"};

struct attendee_query {
  std::int64_t page = 1;
  std::int64_t limit = 30;
  std::string search;  // empty: no search
  std::string status;  // empty: every status
};

// {attendees, total, hasNext, statistics}: newest first; totals come from the per-status counters
// unless a search narrows the list.
result<nlohmann::json> attendee_page(store::connection& conn, std::int64_t event_id, const attendee_query& q);

struct joined {
  nlohmann::json attendee;
  bool created = false;
};

// One row per person and event: a second request answers the existing row unchanged.
result<joined> join_event(store::connection& conn, std::int64_t event_id, std::int64_t user_id, bool waitlist,
                          std::int64_t now_ms);

// Owner only: marks the attendee checked in now; checking in twice changes nothing.
result<nlohmann::json> check_in(store::connection& conn, std::int64_t event_id, std::int64_t owner_id,
                                std::int64_t attendee_id, std::int64_t now_ms);

// Whether the user has an attendee row for the event.
result<bool> is_registered(store::connection& conn, std::int64_t event_id, std::int64_t user_id);

}  // namespace tavelo::events
