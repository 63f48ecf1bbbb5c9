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

}  // namespace
}  // namespace orv::host
