#include "host/window_title.h"

#include <gtest/gtest.h>

namespace orv::host {
namespace {

TEST(WindowTitle, NamesTheProgramAndTheShownFile) {
  EXPECT_EQ(WindowTitle(""), "Orvale");
  EXPECT_EQ(WindowTitle("aurora.pi"), "Orvale - aurora.pi");
  EXPECT_EQ(WindowTitle("\x89\xE6\x91\x9C.pi"), "Orvale - 画像.pi");
  // Control characters never reach the title bar; a byte with no character is U+FFFD.
  EXPECT_EQ(WindowTitle("a\x7F.pi"), "Orvale - a?.pi");
  EXPECT_EQ(WindowTitle("a\x80.pi"), "Orvale - a\xEF\xBF\xBD.pi");
}

struct PictureTitleCase {
  PictureTitleFacts facts;
  std::string title;
};

TEST(WindowTitle, NamesThePictureItsPlaceAndItsSize) {
  const PictureTitleCase cases[] = {
      {.facts = {.name = "caf\xC3\xA9.pi", .place = 1, .count = 2, .width = 640, .height = 400},
       .title = "caf\xC3\xA9.pi \u2014 1/2 \u2014 640\u00D7400 \u2014 Orvale"},
      // Before its load has read the size; 'B' brings back an earlier one.
      {.facts = {.name = "a.pi", .place = 3, .count = 3}, .title = "a.pi \u2014 3/3 \u2014 Orvale"},
      {.facts = {.name = "a.pi", .place = 2, .count = 2, .brought_back = true, .width = 8, .height = 2},
       .title = "a.pi \u2014 previous \u2014 8\u00D72 \u2014 Orvale"},
      // A place the count does not hold is left out, as are a name and a size not known.
      {.facts = {.name = "a.pi", .place = 0, .count = 2}, .title = "a.pi \u2014 Orvale"},
      {.facts = {.name = "a.pi", .place = 3, .count = 2}, .title = "a.pi \u2014 Orvale"},
      {.facts = {}, .title = "Orvale"},
      // No control character reaches the title bar.
      {.facts = {.name = "a\x1B]0;x\x07.pi", .place = 1, .count = 1}, .title = "a?]0;x?.pi \u2014 1/1 \u2014 Orvale"},
  };
  for (const PictureTitleCase& c : cases) EXPECT_EQ(PictureWindowTitle(c.facts), c.title);
}

}  // namespace
}  // namespace orv::host
