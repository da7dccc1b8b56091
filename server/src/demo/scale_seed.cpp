/*
 * Fills an unused database with a large data set whose size grows with the scale. The accounts
 * come first, because their insert both decides whether anything is seeded and yields the
 * organiser who owns the rest. The plan is then filled in and handed to the generator, with the
 * time it takes printed.
 */
#include "demo/scale_seed.hpp"

#include <chrono>

#include <fmt/format.h>

#include "demo/data_set.hpp"
#include "demo/demo_seed.hpp"

namespace tavelo::demo {
namespace {

constexpr std::int64_t attendees_per_unit = 1'000;
constexpr std::int64_t link_views_per_unit = 100'000;
constexpr std::int64_t scale_events = 100;

}  // namespace

result<bool> seed_scale_if_empty(store::database& db, std::int64_t now_ms, unsigned scale) {
  auto organiser = insert_demo_accounts(db, now_ms);
  if (!organiser) return std::unexpected(organiser.error());
  if (!*organiser) return false;
  data_set_plan plan;
  plan.events = scale_events;
  // A scale of 5 gives 5,000 attendees here and 500,000 link views below.
  plan.big_event_attendees = attendees_per_unit * scale;
  plan.contacts = plan.big_event_attendees;
  plan.attendees_min = 20;
  plan.attendees_max = 80;
  plan.link_views = link_views_per_unit * scale;
  auto started = std::chrono::steady_clock::now();
  fmt::print("seeding the scale data set: {} events, {} attendees on one, {} link views...\n", plan.events,
             plan.big_event_attendees, plan.link_views);
  // Flushed so that the line shows before the long generation starts.
  std::fflush(stdout);
  if (auto generated = generate_data_set(db, **organiser, plan, now_ms); !generated) {
    return std::unexpected(generated.error());
  }
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  fmt::print("scale data set seeded in {:.1f} s\n", seconds);
  std::fflush(stdout);
  return true;
}

}  // namespace tavelo::demo
