#include "host/web/web_keys.h"

#include "host/keys/key_table.h"
#include "host/keys/typed_text.h"

namespace orv::host {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// What a key's `key` tells beyond the modifiers: Caps Lock by a letter's case, Num Lock by
// whether a keypad key typed its digit.
KeyState StateOf(const WebKey& e, const PhysicalKey& key) {
  KeyState state{.shift = e.shift, .ctrl = e.ctrl, .alt = e.alt};
  const bool one_character = e.key.size() == 1;
  if (one_character && IsAsciiLetter(e.key[0])) state.caps_lock = (e.key[0] <= 'Z') != e.shift;
  if (key.numeric) {
    const bool typed_digit = one_character && static_cast<u8>(e.key[0]) == (*key.numeric & 0xFF);
    state.num_lock = typed_digit != e.shift;
  }
  return state;
}

// What an input method or a layout gives beyond ASCII: its Shift-JIS bytes, one key each.
std::vector<u16> WideCharacter(std::string_view text) {
  if (text.empty() || Utf8SequenceLength(static_cast<u8>(text[0])) != text.size() || text.size() < 2) return {};
  return KeysForWideCharacter(text).value_or(std::vector<u16>{});
}

}  // namespace

std::vector<u16> BiosKeysFor(const WebKey& e) {
  if (e.meta) return {};
  const PhysicalKey* key = KeyWithDomCode(e.code);
  if (!key) return WideCharacter(e.key);
  if (const std::optional<u16> code = BiosCode(*key, StateOf(e, *key))) return {*code};
  return {};
}

}  // namespace orv::host
