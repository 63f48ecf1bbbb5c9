/*
 * Checks the Shift-JIS conversion in both directions on fixed texts. The two treat bad input
 * differently: ToUtf8 still gives a text, with a replacement character for what it cannot read,
 * while FromUtf8 gives no text at all. The long text at the end goes through both and must come
 * back unchanged.
 */
#include "platform/sjis.h"

#include <gtest/gtest.h>

namespace orv::platform {
namespace {

struct ToUtf8Case {
  const char* name;
  std::string sjis;
  std::string utf8;
};
void PrintTo(const ToUtf8Case& c, std::ostream* os) { *os << c.name; }

class SjisToUtf8 : public testing::TestWithParam<ToUtf8Case> {};

TEST_P(SjisToUtf8, Converts) { EXPECT_EQ(sjis::ToUtf8(GetParam().sjis), GetParam().utf8); }

const std::string kFffd = "\xEF\xBF\xBD";

// A space cannot be a trail byte, so 82h alone is replaced and the space stays; 85h 40h is a
// well-formed pair without a character, so both bytes give one replacement.
INSTANTIATE_TEST_SUITE_P(
    Cases, SjisToUtf8,
    testing::Values(ToUtf8Case{"ascii", "Pi file.", "Pi file."},
                    ToUtf8Case{"hiragana", "\x82\xA0\x82\xA2", "\xE3\x81\x82\xE3\x81\x84"},
                    ToUtf8Case{"half_width_katakana", "\xB1", "\xEF\xBD\xB1"},
                    ToUtf8Case{"kanji_with_5C_trail", "\x95\x5C", "\xE8\xA1\xA8"},
                    ToUtf8Case{"lone_lead_at_end", std::string("a\x82"), "a" + kFffd},
                    ToUtf8Case{"lead_before_space", "\x82 b", kFffd + " b"},
                    ToUtf8Case{"unmapped_pair_is_one_replacement", "\x85\x40z", kFffd + "z"},
                    ToUtf8Case{"undefined_bytes", "\xA0\xFD\xFE\xFF", kFffd + kFffd + kFffd + kFffd},
                    ToUtf8Case{"empty", "", ""}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(Sjis, FromUtf8ConvertsWhatShiftJisHas) {
  EXPECT_EQ(sjis::FromUtf8("a\xE3\x81\x82\xEF\xBD\xB1"), std::optional<std::string>("a\x82\xA0\xB1"));
  // An empty text is a success with an empty result, not a refusal.
  EXPECT_EQ(sjis::FromUtf8(""), std::optional<std::string>(""));
}

TEST(Sjis, FromUtf8RefusesWhatItCannotConvert) {
  EXPECT_EQ(sjis::FromUtf8("\xF0\x9F\x98\x80"), std::nullopt);  // an emoji has no Shift-JIS form
  EXPECT_EQ(sjis::FromUtf8("a\xFF"), std::nullopt);              // not UTF-8
  EXPECT_EQ(sjis::FromUtf8("\xE3\x81"), std::nullopt);           // cut short
  // Characters that would come back as another one: the yen sign as 5Ch, a path separator.
  EXPECT_EQ(sjis::FromUtf8("\xC2\xA5.pi"), std::nullopt);
  EXPECT_EQ(sjis::FromUtf8("\xE2\x80\xBE"), std::nullopt);
}

TEST(Sjis, RoundTripOfALongText) {
  std::string sjis;
  // Each round is 4 bytes in Shift-JIS and 3 + 1 + 3 = 7 in UTF-8. The literal is split because A
  // would extend the hex escape.
  for (int i = 0; i < 2000; ++i) sjis += "\x88\x9F" "A\xB1";
  const std::string utf8 = sjis::ToUtf8(sjis);
  EXPECT_EQ(utf8.size(), 2000u * 7);
  EXPECT_EQ(sjis::FromUtf8(utf8), std::optional<std::string>(sjis));
}

}  // namespace
}  // namespace orv::platform
