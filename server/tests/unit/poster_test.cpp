/*
 * Renders flyers and logos from awkward titles and searches the returned SVG text for broken
 * characters, unescaped markup and wrong initials.
 */
#include <gtest/gtest.h>

#include "media/poster.hpp"
#include "text/utf8.hpp"

namespace tavelo::media {
namespace {

// Titles that broke the picture: multi-byte words longer than a line, and markup characters.
TEST(Poster, KeepsTextWholeAndEscaped) {
  const std::string titles[] = {
      "東京音楽祭二〇二六",
      "Ünïcödé Wörkshöp Fëstival Ëxtravagänzä",
      "🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉 party",
      "Rock & Roll <live> \"tonight\" 'only'",
  };
  for (const auto& title : titles) {
    for (const auto& svg : {render_flyer(title, "Sat 12 Dec · Zoë's Bar & Grill", 7), render_logo(title, 7)}) {
      EXPECT_FALSE(text::unsafe_text_reason(svg).has_value()) << title;
      EXPECT_EQ(svg.find("<live>"), std::string::npos) << title;
      // An escaped ampersand is followed by its entity name, not a space. The venue text contains
      // one, so the flyer tests this for every title.
      EXPECT_EQ(svg.find("& "), std::string::npos) << title;
    }
  }
  EXPECT_NE(render_flyer("東京音楽祭二〇二六", "", 1).find("東京音楽祭二〇二六"), std::string::npos);
  // Initials are whole characters: 東京 and 音楽祭 give 東音, which cutting by bytes would break.
  EXPECT_NE(render_logo("東京 音楽祭", 1).find(">東音<"), std::string::npos);
  EXPECT_NE(render_logo("rock roll", 1).find(">RR<"), std::string::npos);
}

}  // namespace
}  // namespace tavelo::media
