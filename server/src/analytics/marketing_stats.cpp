/*
 * Answers lifetime marketing statistics for one event or a list of them, and parses the
 * comma-separated id list. The list version calls the single-event version for each id, so access
 * is decided event by event. Events that are missing or forbidden are collected by id, while a
 * different error ends the whole request.
 */
#include "analytics/marketing_stats.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "analytics/series.hpp"
#include "events/event_access.hpp"

namespace tavelo::analytics {
namespace {

result<std::int64_t> parse_one_id(std::string_view item) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
  // from_chars skips no blanks and accepts no plus sign, so "1, 2" is refused at its second item.
  // The end check catches trailing text such as "12x", and ec catches numbers too large for 64
  // bits.
  if (item.empty() || ec != std::errc{} || end != item.data() + item.size() || value <= 0) {
    return fail(status::bad_request, "eventIds must be a comma-separated list of event ids");
  }
  return value;
}

// Missing and forbidden read the same from outside: either way the caller gets no figures.
bool hidden_from_caller(const error& e) { return e.code == status::not_found || e.code == status::forbidden; }

}  // namespace

result<nlohmann::json> event_marketing_stats(store::connection& conn, std::int64_t event_id, std::int64_t user_id) {
  auto e = events::load_event_for(conn, event_id, user_id, events::capability::read_analytics);
  if (!e) return std::unexpected(e.error());
  return marketing_stats(conn, e->id, e->owner_id);
}

result<std::vector<std::int64_t>> parse_event_ids(std::string_view text) {
  std::vector<std::int64_t> ids;
  std::size_t given = 0;
  while (true) {
    auto comma = text.find(',');
    // Without a comma, find gives npos and substr takes the rest, which is the last item. A
    // trailing comma, as in "1,", leaves an empty last item, and that is refused.
    auto id = parse_one_id(text.substr(0, comma));
    if (!id) return std::unexpected(id.error());
    // Repeats count towards the limit although they are dropped: "3,1,3" gives the ids 3 and 1 but
    // counts as three.
    if (++given > max_events_per_stats_request) {
      return fail(status::bad_request,
                  fmt::format("eventIds may name at most {} events at once", max_events_per_stats_request));
    }
    if (std::ranges::find(ids, *id) == ids.end()) ids.push_back(*id);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return ids;
}

result<nlohmann::json> many_marketing_stats(store::connection& conn, const std::vector<std::int64_t>& event_ids,
                                            std::int64_t user_id) {
  auto stats = nlohmann::json::array();
  auto unavailable = nlohmann::json::array();
  for (auto id : event_ids) {
    auto one = event_marketing_stats(conn, id, user_id);
    if (!one) {
      if (!hidden_from_caller(one.error())) return std::unexpected(one.error());
      unavailable.push_back(id);
      continue;
    }
    (*one)["eventId"] = id;
    stats.push_back(std::move(*one));
  }
  return nlohmann::json{{"stats", std::move(stats)}, {"unavailable", std::move(unavailable)}};
}

}  // namespace tavelo::analytics
