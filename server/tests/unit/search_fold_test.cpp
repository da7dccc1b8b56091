// Folding for search: what each kind of text becomes, so that both databases index and match the
// same words.
#include <gtest/gtest.h>

#include "search/fold.hpp"
#include "search/ranking.hpp"

namespace tavelo::search {
namespace {

TEST(SearchFold, FoldsCaseAccentsScriptsAndPunctuation) {
  struct kase {
    std::string text;
    std::string folded;
  };
  // Apostrophes vanish, so O'Brien’s stays one word, while hyphens, slashes, symbols and invalid
  // bytes separate words, and a run of separators leaves one space. A final sigma folds to the
  // ordinary one. The literal with invalid bytes is split in two because the b of bytes is a hex
  // digit and would join the escape before it.
  const kase cases[] = {
      {"Zoë", "zoe"},
      {"ZOË", "zoe"},
      {"Zoe\xcc\x88", "zoe"},  // e + combining diaeresis
      {"  Ana   María  ", "ana maria"},
      {"François Ærø Œuvre", "francois aero oeuvre"},
      {"Straße", "strasse"},
      {"Łódź Świętokrzyskie", "lodz swietokrzyskie"},
      {"Þór Ðað", "thor dad"},
      {"İstanbul ığdır", "istanbul igdir"},
      {"O'Brien’s", "obriens"},
      {"rock-n-roll / jazz & blues!", "rock n roll jazz blues"},
      {"Анна ИВАНОВА Ёлка", "анна иванова елка"},
      {"ΖΩΗ Ζωή άλφα ΆΛΦΑ λόγος", "ζωη ζωη αλφα αλφα λογοσ"},
      {"東京タワー 2024", "東京タワー 2024"},
      {"a×b÷c", "a b c"},
      {"party 🎉 time", "party time"},
      {"—…“”", ""},
      {"", ""},
      {std::string("bad\xff\xfe"
                   "bytes"),
       "bad bytes"},
      {std::string("cut\xc3"), "cut"},
  };
  for (const auto& c : cases) EXPECT_EQ(fold(c.text), c.folded) << c.text;
  EXPECT_EQ(fold_words("Zoë  Martín"), (std::vector<std::string>{"zoe", "martin"}));
  // Text with nothing but punctuation gives an empty list, not a list holding one empty word.
  EXPECT_TRUE(fold_words(" - ").empty());
}

TEST(SearchRanking, ScoresTheNameAgainstTheWordsAsked) {
  struct kase {
    std::string name;
    std::vector<std::string> query;
    int score;
  };
  // Scores are tiers, not sums per word: two reordered words rate 4, just as one whole word at the
  // end does. An exact name rates 8, and whole words at the start with more after them rate 6.
  const kase cases[] = {
      {"zoe martin", {"zoe", "martin"}, 8},
      {"zoe martin lee", {"zoe", "martin"}, 6},
      {"anna zoe", {"zoe"}, 4},
      {"jazz night", {"night", "jazz"}, 4},
      {"zoe martinez", {"zoe", "martin"}, 3},
      {"zoellner", {"zoe"}, 3},
      {"martin zoellner", {"zoe"}, 2},
      {"zoo bar", {"zurich"}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(match_score(c.name, c.query), c.score) << c.name;

  // By the tiers above, ids 2, 3, 4, 1 and 5 rate 8, 6, 6, 4 and 3. Ids 3 and 4 also share the
  // number 10, and 4, which has the flag set, must come first. Id 5 has the largest number, 900,
  // yet drops out at the limit of four.
  std::vector<candidate> found = {{"person", 1, "anna zoe", 500, false, 0},
                                  {"person", 2, "zoe", 0, false, 1},
                                  {"event", 3, "zoe party", 10, false, 2},
                                  {"venue", 4, "zoe bar", 10, true, 3},
                                  {"person", 5, "zoellner", 900, false, 4}};
  rank(found, {"zoe"}, 4);
  std::vector<std::int64_t> order;
  for (const auto& c : found) order.push_back(c.id);
  EXPECT_EQ(order, (std::vector<std::int64_t>{2, 4, 3, 1})) << "exact, then close, then popular; at most the limit";
}

}  // namespace
}  // namespace tavelo::search
