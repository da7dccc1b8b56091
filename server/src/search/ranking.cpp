/*
 * Scores each candidate's folded name against the query words, then orders the candidates by that
 * score and several tie-breakers. Both sides must already be folded the same way, since words are
 * compared byte for byte.
 */
#include "search/ranking.hpp"

#include <algorithm>
#include <ranges>
#include <string_view>

namespace tavelo::search {
namespace {

std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> words;
  for (auto part : std::views::split(text, ' ')) {
    if (!part.empty()) words.emplace_back(part.begin(), part.end());
  }
  return words;
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += out.empty() ? w : " " + w;
  return out;
}

}  // namespace

// Tests run from the highest score down, so the first hit is the best one. For the name "anna
// bell", "anna" scores 6, "bell anna" 4, "anna be" 3 and "be an" 2.
int match_score(const std::string& name_words, const std::vector<std::string>& query_words) {
  const std::string query = joined(query_words);
  if (name_words == query) return 8;
  if (name_words.starts_with(query + " ")) return 6;
  const auto name = split(name_words);
  auto all_words = [&](auto matches) {
    return std::ranges::all_of(query_words, [&](const std::string& q) {
      return std::ranges::any_of(name, [&](std::string_view w) { return matches(w, q); });
    });
  };
  if (all_words([](std::string_view w, const std::string& q) { return w == q; })) return 4;
  if (name_words.starts_with(query)) return 3;
  if (all_words([](std::string_view w, const std::string& q) { return w.starts_with(q); })) return 2;
  return 0;
}

void rank(std::vector<candidate>& candidates, const std::vector<std::string>& query_words, std::size_t limit) {
  // Scores are computed once, outside the comparator, and paired with pointers into candidates.
  // That vector must therefore keep its elements in place until the best ones have been moved out;
  // only then is it replaced.
  std::vector<std::pair<int, candidate*>> scored;
  scored.reserve(candidates.size());
  for (auto& c : candidates) scored.emplace_back(match_score(c.name_words, query_words), &c);
  std::ranges::sort(scored, [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    const candidate& x = *a.second;
    const candidate& y = *b.second;
    if (x.close != y.close) return x.close;
    if (x.popularity != y.popularity) return x.popularity > y.popularity;
    if (x.kind != y.kind) return x.kind < y.kind;
    return x.id < y.id;
  });
  std::vector<candidate> best;
  for (const auto& [score, c] : scored | std::views::take(limit)) best.push_back(std::move(*c));
  candidates = std::move(best);
}

}  // namespace tavelo::search
