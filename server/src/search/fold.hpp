#pragma once
// Folding text for search: the one place where case, accents and punctuation are removed, used
// both for what is indexed and for what is asked, so that "Zoë", "ZOË" and "zoe" are the same word
// on every database. Latin letters lose their accents (and ß, æ, œ, ø, þ become ss, ae, oe, o, th),
// Greek and Cyrillic are lower-cased and lose their accents (final sigma is sigma, ё is е), and
// every other letter or digit of any script is kept as it is. Apostrophes join ("O'Brien" is
// "obrien"); any other mark, space or symbol separates words.
#include <string>
#include <string_view>
#include <vector>

namespace tavelo::search {

// The folded words joined by single blanks; empty when the text has no letter or digit.
std::string fold(std::string_view text);

// The folded words one by one.
std::vector<std::string> fold_words(std::string_view text);

}  // namespace tavelo::search
