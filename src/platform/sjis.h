#pragma once
// Text crossing the platform boundary: the DOS side speaks Shift-JIS (CP932), the host UTF-8.
#include <optional>
#include <string>

#include "platform/types.h"

namespace orv::platform::sjis {

// Shift-JIS bytes as UTF-8. A byte sequence with no character becomes U+FFFD.
std::string ToUtf8(std::string_view sjis);

// The character at the start of `sjis`, which it leaves after it: U+FFFD for a byte sequence
// with no character. `sjis` is not empty.
u16 NextCharacter(std::string_view& sjis);

// UTF-8 as Shift-JIS; nothing when a character has no Shift-JIS form or the input is not UTF-8.
std::optional<std::string> FromUtf8(std::string_view utf8);

// The length of the UTF-8 sequence that starts with this byte, 0 when no sequence starts so.
std::size_t Utf8SequenceLength(u8 lead);

}  // namespace orv::platform::sjis
