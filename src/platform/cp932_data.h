#pragma once
// The CP932 tables that make_cp932 generates at build time from the build machine's iconv.
#include <cstdint>

namespace orv::platform::cp932::data {

// A byte or pair with no character; no CP932 character maps to U+FFFF.
inline constexpr std::uint16_t kNone = 0xFFFF;
// A byte that starts no pair.
inline constexpr std::uint8_t kNoRow = 0xFF;

// The code point of each byte that is a character of its own, else kNone.
extern const std::uint16_t kSingle[256];
// For each lead byte its row in kRows, else kNoRow.
extern const std::uint8_t kLeadRow[256];
extern const int kRowCount;
// The code point of lead byte + trail byte, by trail byte; kNone for a pair with none.
extern const std::uint16_t kRows[][256];

struct Encoding {
  std::uint32_t code_point;
  std::uint16_t bytes;  // one byte below 100h, else lead byte * 256 + trail byte
};
extern const int kEncodingCount;
// Every code point CP932 can write, in ascending order.
extern const Encoding kEncodings[];

}  // namespace orv::platform::cp932::data
