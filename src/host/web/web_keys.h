#pragma once
// The page's keyboard events as BIOS key codes, from the key table by the key's place on a US
// keyboard as the window takes them: a DOM KeyboardEvent's `code` names the place, its `key` what
// the layout prints there (read only for the letters' case, Num Lock and what an input method
// composes).
#include <optional>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace orv::host {

struct WebKey {
  std::string_view code;  // KeyboardEvent.code: "KeyA", "ArrowUp", "Numpad8", ...
  std::string_view key;   // KeyboardEvent.key: "a", "A", "ArrowUp", "8", "あ", ...
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
};

// The key codes that one key event types: none for a key the PC has no code for (and for Meta
// combinations, which belong to the browser), two for a double-byte character.
std::vector<u16> BiosKeysFor(const WebKey& event);

}  // namespace orv::host
