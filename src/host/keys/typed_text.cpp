/*
 * Turns one UTF-8 character into one key code per Shift-JIS byte.
 */
#include "host/keys/typed_text.h"

#include "platform/sjis.h"

namespace orv::host {

std::optional<std::vector<u16>> KeysForWideCharacter(std::string_view utf8_character) {
  const std::optional<std::string> sjis = platform::sjis::FromUtf8(utf8_character);
  if (!sjis || sjis->empty()) return std::nullopt;
  std::vector<u16> keys;
  // Through u8, 82h stays 0082h; a signed char would extend to FF82h.
  for (char byte : *sjis) keys.push_back(static_cast<u8>(byte));  // scan code 0
  return keys;
}

}  // namespace orv::host
