#pragma once
// Text typed on the host, as the BIOS keyboard buffer receives it: ASCII through its US-layout
// key, everything else as the Shift-JIS bytes an input method delivers (scan code 0).
#include <optional>
#include <string_view>
#include <vector>

#include "platform/sjis.h"
#include "platform/types.h"

namespace orv::host {

using platform::sjis::Utf8SequenceLength;

// The key codes of one non-ASCII character given as its UTF-8 sequence; nothing when it has no
// Shift-JIS form.
std::optional<std::vector<u16>> KeysForWideCharacter(std::string_view utf8_character);

}  // namespace orv::host
