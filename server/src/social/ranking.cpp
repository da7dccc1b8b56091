#include "social/ranking.hpp"

#include <algorithm>
#include <cmath>

namespace tavelo::social {
namespace {

constexpr double hour_ms = 3'600'000.0;
// A comment costs more effort than a like, so it says more about a post.
constexpr double comment_weight = 2.0;
// Closeness bonuses, added to 1: people you follow first, then your events, then their places.
constexpr double followed_author_bonus = 1.5;
constexpr double attended_event_bonus = 1.0;
constexpr double known_venue_bonus = 0.5;
// Age decay: score / (hours + offset)^gravity. The offset keeps the first hours from dominating;
// the gravity lets a day-old post with real engagement still pass a fresh one without any.
constexpr double age_offset_hours = 2.0;
constexpr double gravity = 1.2;

}  // namespace

double ranking_score(const ranking_candidate& c, std::int64_t now_ms) {
  const double engagement = 1.0 + std::log1p(static_cast<double>(std::max<std::int64_t>(c.likes, 0))) +
                            comment_weight * std::log1p(static_cast<double>(std::max<std::int64_t>(c.comments, 0)));
  const double closeness = 1.0 + (c.by_followed_author ? followed_author_bonus : 0.0) +
                           (c.about_attended_event ? attended_event_bonus : 0.0) +
                           (c.at_known_venue ? known_venue_bonus : 0.0);
  // Posts dated ahead of the server's clock count as new, not as newer than new.
  const double hours = std::max(0.0, static_cast<double>(now_ms - c.created_at) / hour_ms);
  return engagement * closeness / std::pow(hours + age_offset_hours, gravity);
}

void rank_candidates(std::vector<ranking_candidate>& candidates, std::int64_t now_ms) {
  std::vector<std::pair<double, std::size_t>> order;
  order.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) order.emplace_back(ranking_score(candidates[i], now_ms), i);
  std::ranges::sort(order, [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return candidates[a.second].id > candidates[b.second].id;
  });
  std::vector<ranking_candidate> ranked;
  ranked.reserve(candidates.size());
  for (const auto& [score, i] : order) ranked.push_back(candidates[i]);
  candidates = std::move(ranked);
}

}  // namespace tavelo::social
