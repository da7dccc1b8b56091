#pragma once
// The order of search results: how well the name matches the words asked (the whole name, the
// start of the name, whole words, word beginnings), then closeness to the caller (people they
// follow, venues they follow, events they attend or run), then popularity.
#include <cstdint>
#include <string>
#include <vector>

namespace tavelo::search {

struct candidate {
  std::string kind;
  std::int64_t id = 0;
  std::string name_words;  // folded
  std::int64_t popularity = 0;
  bool close = false;
  std::size_t row = 0;  // where its details sit in the candidate rows
};

// Higher is better: 8 the name is the query; 6 the name begins with the query's whole words; 4
// every word asked is a whole word of the name; 3 the name begins with the query, its last word
// cut short; 2 every word asked begins a word of the name; 0 found through other words (a user
// name, a venue's city, an event's place).
int match_score(const std::string& name_words, const std::vector<std::string>& query_words);
// The lowest score at which every word asked is a whole word of the name.
constexpr int whole_words_score = 4;

// Sorts best first and keeps at most `limit`; ties end by kind and id so that the order is stable.
void rank(std::vector<candidate>& candidates, const std::vector<std::string>& query_words, std::size_t limit);

}  // namespace tavelo::search
