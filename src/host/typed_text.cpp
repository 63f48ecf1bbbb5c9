/*
 * Helps turn typed UTF-8 into key codes: a lead byte gives its sequence's length, and a converted
 * character gives one key per byte.
 */
#include "host/typed_text.h"

#include "platform/sjis.h"

namespace orv::host {

std::size_t Utf8SequenceLength(u8 lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  // Continuation bytes, 0xC0, 0xC1 and values above 0xF4 cannot start a sequence.
  return 0;
}

std::optional<std::vector<u16>> KeysForWideCharacter(std::string_view utf8_character) {
  const std::optional<std::string> sjis = platform::sjis::FromUtf8(utf8_character);
  if (!sjis || sjis->empty()) return std::nullopt;
  std::vector<u16> keys;
  for (char byte : *sjis) keys.push_back(static_cast<u8>(byte));  // scan code 0
  return keys;
}

}  // namespace orv::host
