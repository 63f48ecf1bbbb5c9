// A comment's UTF-8 text as Shift-JIS through pi_comment_from_utf8 of the installed library:
// what it gives, what it refuses and where, its cut as snprintf cuts, and that every text
// pi_comment_utf8 gives comes back from it unchanged.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/pi_library.h"

namespace orv::test {
namespace {

struct Conversion {
  pi_status status = PI_BAD_ARGUMENT;
  std::string sjis;
  std::size_t length = 0;
  std::optional<std::size_t> at;
};

Conversion FromUtf8(const std::string& text) {
  Conversion c;
  std::size_t at = 0xBAD;
  c.status = pi_comment_from_utf8(text.data(), text.size(), nullptr, 0, &c.length, &at);
  if (at != 0xBAD) c.at = at;
  std::string buffer(c.length + 1, '#');
  EXPECT_EQ(pi_comment_from_utf8(text.data(), text.size(), buffer.data(), buffer.size(), nullptr, nullptr), c.status);
  EXPECT_EQ(buffer[c.length], '\0');
  c.sjis = buffer.substr(0, c.length);
  return c;
}

std::string ToUtf8(const std::string& sjis) {
  pi_info info{};
  info.comment = reinterpret_cast<const u8*>(sjis.data());
  info.comment_size = sjis.size();
  return CommentUtf8(info);
}

struct FromUtf8Case {
  const char* name;
  std::string text;
  pi_status status = PI_OK;
  std::string sjis;                // what is written, whole or up to the refusal
  std::optional<std::size_t> at;  // the refused character's offset
};

const FromUtf8Case kCases[] = {
    {.name = "Empty"},
    {.name = "AsciiAndTab", .text = "Pi\tpicture ~\\", .sjis = "Pi\tpicture ~\\"},
    {.name = "KanaAndKanji", .text = "\u685c \uff8a\uff9f", .sjis = "\x8d\xf7 \xca\xdf"},
    {.name = "NecAndIbmCharacters", .text = "\u2460\u7e8a\u2170", .sjis = "\x87\x40\xfa\x5c\xfa\x40"},
    {.name = "LineEnds", .text = "a\nb\rc\r\nd\r\r\ne\n\r", .sjis = "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\n"},
    {.name = "NoShiftJisForm", .text = "caf\u00e9 \u2603", .status = PI_NO_SHIFT_JIS, .sjis = "caf", .at = 3},
    // CP932's forms for characters it reads back as others: yen and overline of JIS-Roman,
    // the wave dash, the double vertical line and the minus sign as their full-width forms.
    {.name = "OneWayForms", .text = "\u00a5\u203e\u301c\u2016\u2212", .sjis = "\x5c\x7e\x81\x60\x81\x61\x81\x7c"},
    {.name = "ReplacementCharacter", .text = "a\ufffd", .status = PI_NO_SHIFT_JIS, .sjis = "a", .at = 1},
    {.name = "Emoji", .text = "ab\U0001F338", .status = PI_NO_SHIFT_JIS, .sjis = "ab", .at = 2},
    {.name = "CommentEnd", .text = "a\r\n\x1a" "b", .status = PI_COMMENT_END, .sjis = "a\r\n", .at = 3},
    {.name = "Nul", .text = std::string("\u685c\0b", 5), .status = PI_COMMENT_END, .sjis = "\x8d\xf7", .at = 3},
    {.name = "StrayContinuation", .text = "ab\x80", .status = PI_NOT_UTF8, .sjis = "ab", .at = 2},
    {.name = "ShortSequence", .text = "a\xe6\xa1", .status = PI_NOT_UTF8, .sjis = "a", .at = 1},
    {.name = "Overlong", .text = "\xc0\xaf", .status = PI_NOT_UTF8, .at = 0},
    {.name = "Surrogate", .text = "\xed\xa0\x80", .status = PI_NOT_UTF8, .at = 0},
    {.name = "BeyondUnicode", .text = "\xf4\x90\x80\x80", .status = PI_NOT_UTF8, .at = 0},
    {.name = "Latin1", .text = "caf\xe9", .status = PI_NOT_UTF8, .sjis = "caf", .at = 3},
};

class CommentFromUtf8 : public testing::TestWithParam<FromUtf8Case> {};

TEST_P(CommentFromUtf8, GivesTheBytesOrTheFirstCharacterWithout) {
  const FromUtf8Case& c = GetParam();
  const Conversion got = FromUtf8(c.text);
  EXPECT_EQ(got.status, c.status) << pi_status_text(got.status);
  EXPECT_EQ(got.sjis, c.sjis);
  EXPECT_EQ(got.at, c.at);
}

INSTANTIATE_TEST_SUITE_P(Texts, CommentFromUtf8, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FromUtf8Case>& p) { return std::string(p.param.name); });

// Every single byte and every pair a lead byte can start, as pi_comment_utf8 reads it: the text
// it gives either holds U+FFFD (no character there) or comes back through pi_comment_from_utf8
// as bytes that read as the same text.
TEST(CommentFromUtf8RoundTrip, EveryTextTheReaderGivesComesBack) {
  std::size_t characters = 0;
  for (unsigned first = 0x01; first <= 0xFF; ++first) {
    for (unsigned second = 0x00; second <= 0xFF; ++second) {
      if (first == 0x1A || second == 0x1A) continue;
      const std::string sjis = second ? std::string{static_cast<char>(first), static_cast<char>(second)}
                                      : std::string(1, static_cast<char>(first));
      const std::string text = ToUtf8(sjis);
      if (text.find("\ufffd") != std::string::npos) continue;
      const Conversion back = FromUtf8(text);
      ASSERT_EQ(back.status, PI_OK) << std::hex << first << ' ' << second << ": " << text;
      ASSERT_EQ(ToUtf8(back.sjis), text) << std::hex << first << ' ' << second;
      ++characters;
    }
  }
  // The reader's table holds the JIS rows and the NEC and IBM extensions.
  EXPECT_GT(characters, 7000u);
}

struct CutCase {
  std::size_t size;     // the buffer's
  std::string written;  // what it holds after
};

// "\u2460 Pi\n" is 2 + 3 + 2 bytes of Shift-JIS: a cut may split a pair or a line end.
TEST(CommentFromUtf8Cut, GivesTheWholeLengthAndWritesWhatFitsAsSnprintfDoes) {
  const std::string text = "\u2460 Pi\n";
  const CutCase cases[] = {
      {.size = 1, .written = ""},
      {.size = 2, .written = "\x87"},
      {.size = 3, .written = "\x87\x40"},
      {.size = 7, .written = "\x87\x40 Pi\r"},
      {.size = 8, .written = "\x87\x40 Pi\r\n"},
      {.size = 20, .written = "\x87\x40 Pi\r\n"},
  };
  for (const CutCase& c : cases) {
    char buffer[32];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    std::size_t length = 0;
    EXPECT_EQ(pi_comment_from_utf8(text.data(), text.size(), buffer, c.size, &length, nullptr), PI_OK) << c.size;
    EXPECT_EQ(length, 7u) << c.size;
    EXPECT_EQ(std::string(buffer), c.written) << c.size;
  }
}

TEST(CommentFromUtf8Arguments, MissingBytesAreRefusedAndTouchNothing) {
  char buffer[4] = "##";
  std::size_t length = 99;
  EXPECT_EQ(pi_comment_from_utf8(nullptr, 3, buffer, sizeof buffer, &length, nullptr), PI_BAD_ARGUMENT);
  EXPECT_EQ(pi_comment_from_utf8("abc", 3, nullptr, 4, &length, nullptr), PI_BAD_ARGUMENT);
  EXPECT_EQ(length, 99u);
  EXPECT_STREQ(buffer, "##");
  EXPECT_EQ(pi_comment_from_utf8(nullptr, 0, nullptr, 0, &length, nullptr), PI_OK);
  EXPECT_EQ(length, 0u);
}

}  // namespace
}  // namespace orv::test
