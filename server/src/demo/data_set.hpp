#pragma once
// A generated, deterministic data set for one organiser: contacts, venues, events in every
// status, attendees with statuses and tags, and a history of views, RSVPs, check-ins and ticket
// sales with a weekly rhythm and launch spikes. The demo and the benchmark use it at two sizes.
#include <cstdint>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::demo {

struct data_set_plan {
  std::int64_t contacts = 2400;
  std::int64_t venues = 5;
  std::int64_t events = 24;
  std::int64_t attendees_min = 40;
  std::int64_t attendees_max = 320;
  // The first event gets this many attendees when not 0 (the benchmark's large guest list).
  std::int64_t big_event_attendees = 0;
  // About 160 a day: every chart has a shape, and a debug build still seeds in seconds.
  std::int64_t link_views = 60'000;
  std::int64_t past_days = 365;
  std::int64_t future_days = 90;
  // Link views are committed in chunks so a large seed does not grow one huge journal.
  std::int64_t views_per_commit = 1'000'000;
};

// Seeds into `owner_id`'s account; the database must hold no events yet.
result<void> generate_data_set(store::database& db, std::int64_t owner_id, const data_set_plan& plan,
                               std::int64_t now_ms);

}  // namespace tavelo::demo
