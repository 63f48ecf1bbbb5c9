// The platform's Shift-JIS conversion comes from tables made at build time; here it is held
// against this system's iconv on every byte, every byte pair and every code point.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "iconv_converter.h"
#include "platform/sjis.h"

namespace orv::platform {
namespace {

// All of `in`, or nothing when iconv stops anywhere.
std::optional<std::string> Whole(tools::IconvConverter& converter, std::string_view in) {
  tools::IconvConverter::Result r = converter.Convert(in);
  if (r.error != 0) return std::nullopt;
  return std::move(r.out);
}

std::string Utf8(std::uint32_t c) {
  std::string s;
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | c >> 18);
    s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
  }
  s += static_cast<char>(0x80 | (c & 0x3F));
  return s;
}

// What iconv makes of Shift-JIS bytes, a byte sequence that it cannot read becoming U+FFFD (a
// lead byte with a byte that could trail it as one).
std::string IconvToUtf8(tools::IconvConverter& to_utf8, std::string_view in) {
  std::string out;
  while (!in.empty()) {
    std::size_t take = 1;
    std::optional<std::string> c = Whole(to_utf8, in.substr(0, 1));
    if (!c && in.size() >= 2) {
      c = Whole(to_utf8, in.substr(0, 2));
      take = 2;
    }
    if (c) {
      out += *c;
      in.remove_prefix(take);
      continue;
    }
    const auto first = static_cast<unsigned char>(in[0]);
    const bool lead = (first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC);
    const auto second = in.size() >= 2 ? static_cast<unsigned char>(in[1]) : 0;
    out += "\xEF\xBF\xBD";
    in.remove_prefix(lead && in.size() >= 2 && second >= 0x40 && second <= 0xFC && second != 0x7F ? 2 : 1);
  }
  return out;
}

TEST(SjisTables, ReadEveryByteAndPairAsIconvDoes) {
  tools::IconvConverter to_utf8("UTF-8", "CP932");
  ASSERT_TRUE(to_utf8.Usable());
  int characters = 0;
  for (int first = 0; first < 256; ++first) {
    const std::string one(1, static_cast<char>(first));
    ASSERT_EQ(sjis::ToUtf8(one), IconvToUtf8(to_utf8, one)) << "byte " << first;
    for (int second = 0; second < 256; ++second) {
      const std::string pair{static_cast<char>(first), static_cast<char>(second)};
      const std::string expected = IconvToUtf8(to_utf8, pair);
      ASSERT_EQ(sjis::ToUtf8(pair), expected) << "pair " << first << " " << second;
      if (expected.find("\xEF\xBF\xBD") == std::string::npos) ++characters;
    }
  }
  EXPECT_GT(characters, 7000);
}

TEST(SjisTables, WriteEveryCodePointAsIconvDoes) {
  tools::IconvConverter to_sjis("CP932", "UTF-8");
  ASSERT_TRUE(to_sjis.Usable());
  int written = 0;
  for (std::uint32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string utf8 = Utf8(c);
    std::optional<std::string> expected = Whole(to_sjis, utf8);
    // What does not come back as itself has no Shift-JIS form of its own (U+00A5 would be 5Ch).
    if (expected && sjis::ToUtf8(*expected) != utf8) expected.reset();
    ASSERT_EQ(sjis::FromUtf8(utf8), expected) << "U+" << std::hex << c;
    if (expected) ++written;
  }
  EXPECT_GT(written, 7000);
}

}  // namespace
}  // namespace orv::platform
