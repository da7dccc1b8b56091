#pragma once
// The order of the ranked feed: engagement counts on a log scale (the hundredth like matters less
// than the first), closeness to the reader multiplies, and age divides, so a fresh post of a
// followed friend beats an old popular one. Equal scores fall back to the newest id.
#include <cstdint>
#include <vector>

namespace tavelo::social {

struct ranking_candidate {
  std::int64_t id = 0;
  std::int64_t created_at = 0;
  std::int64_t likes = 0;
  std::int64_t comments = 0;
  bool by_followed_author = false;
  bool about_attended_event = false;  // an event the reader is registered for or organises
  bool at_known_venue = false;        // an event at a venue the reader follows or went to
};

double ranking_score(const ranking_candidate& c, std::int64_t now_ms);

// Best first.
void rank_candidates(std::vector<ranking_candidate>& candidates, std::int64_t now_ms);

}  // namespace tavelo::social
