#pragma once
// Text crossing the platform boundary: the DOS side speaks Shift-JIS (CP932), the host UTF-8.
#include <optional>
#include <string>

#include "platform/types.h"

namespace orv::platform::sjis {

// Shift-JIS bytes as UTF-8. A byte sequence with no character becomes U+FFFD.
// ASCII is the same in both: names and paths mostly are, and need no converter.
bool IsAscii(std::string_view text);
std::string ToUtf8(std::string_view sjis);

// The character at the start of `sjis`, which it leaves after it: U+FFFD for a byte sequence
// with no character. `sjis` is not empty.
u16 NextCharacter(std::string_view& sjis);

// UTF-8 as Shift-JIS; nothing when a character has no Shift-JIS form or the input is not UTF-8.
std::optional<std::string> FromUtf8(std::string_view utf8);

// One code point of well-formed UTF-8 (no overlong form, no surrogate, at most U+10FFFF) from
// the start of `utf8`, which it leaves after it; nothing, and `utf8` as it was, when no such
// sequence starts there. `utf8` is not empty.
std::optional<u32> NextCodePoint(std::string_view& utf8);

// A character's Shift-JIS bytes (one, or a lead byte above its trail byte) as CP932 writes it,
// the forms that read back as another character included (U+00A5 YEN SIGN as 5Ch, U+301C WAVE
// DASH as 8160h, which reads as U+FF5E); nothing when it has none.
std::optional<u16> EncodeCharacter(u32 code_point);

// The UTF-8 bytes of a character of the tables (all of them below U+10000) into `out`, which has
// room for three; gives how many.
std::size_t EncodeUtf8(u32 code_point, char* out);

// The length of the UTF-8 sequence that starts with this byte, 0 when no sequence starts so.
std::size_t Utf8SequenceLength(u8 lead);

}  // namespace orv::platform::sjis
