/*
 * Checks which texts are refused and that text is counted and cut by whole characters.
 * unsafe_text_reason gives a reason for refused text and nothing for accepted text, so the table's
 * flag is the negation of having a value.
 */
#include <gtest/gtest.h>

#include "text/utf8.hpp"

namespace tavelo::text {
namespace {

TEST(Utf8, RefusesTextThatWouldMisleadOrBreakStorage) {
  struct kase {
    std::string text;
    bool safe;
  };
  // Tab, line feed and carriage return pass, unlike the other control characters here. The
  // explicit length 10 keeps the text after the NUL, where a plain literal would end at nul.
  const kase cases[] = {
      {"Zoë's Rooftop 東京音楽祭 🎉", true},
      {"line one\nline two\twith a tab\r\n", true},
      {"", true},
      {std::string("nul\0inside", 10), false},
      {"bell\a", false},
      {"escape\x1b[31m", false},
      {"del\x7f", false},
      {"c1 \xc2\x85", false},  // U+0085, a C1 control
      {"admin\xe2\x80\xae"
       "txt.exe",
       false},                                       // U+202E right-to-left override
      {"isolate \xe2\x81\xa6x\xe2\x81\xa9", false},  // U+2066 / U+2069
      {"\xc3\x28", false},                           // broken sequence
      {"\xc0\xaf", false},                           // overlong '/'
      {"\xed\xa0\x80", false},                       // a UTF-16 surrogate
      {"\xf4\x90\x80\x80", false},                   // past U+10FFFF
      {"cut \xe6\x9d", false},                       // truncated at the end
  };
  for (const auto& c : cases) EXPECT_EQ(!unsafe_text_reason(c.text).has_value(), c.safe) << c.text;
}

TEST(Utf8, CutsByCharactersNeverInsideOne) {
  EXPECT_EQ(prefix_chars("東京音楽祭二〇二六", 3), "東京音");
  EXPECT_EQ(prefix_chars("abc", 5), "abc");
  // These three characters take 1, 2 and 4 bytes, so the cut falls after byte 7.
  EXPECT_EQ(prefix_chars("aé🎉b", 3), "aé🎉");
  EXPECT_EQ(prefix_chars("aé", 0), "");
  EXPECT_EQ(char_count("東京音楽祭二〇二六"), 9u);
}

}  // namespace
}  // namespace tavelo::text
