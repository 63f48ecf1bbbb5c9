/*
 * Filters text from the front, one UTF-8 sequence at a time: each is copied if it is well formed
 * and printable, and otherwise gives way to U+FFFD.
 */
#include "pi2png/terminal_text.h"

#include "platform/types.h"

namespace orv::pi2png {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at the start of `s` (overlong forms and
// surrogates refused), 0 when there is none.
std::size_t SequenceLength(std::string_view s, char32_t& code) {
  // Needs at least one byte in s; TerminalSafe's loop condition sees to that.
  const u8 lead = static_cast<u8>(s[0]);
  std::size_t length;
  char32_t min;
  if (lead < 0x80) { code = lead; return 1; }
  if (lead >= 0xC2 && lead < 0xE0) { length = 2; min = 0x80; code = lead & 0x1F; }
  else if (lead >= 0xE0 && lead < 0xF0) { length = 3; min = 0x800; code = lead & 0x0F; }
  else if (lead >= 0xF0 && lead < 0xF5) { length = 4; min = 0x10000; code = lead & 0x07; }
  else return 0;
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const u8 b = static_cast<u8>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    code = code << 6 | (b & 0x3F);
  }
  // E0 80 80 has the right shape but decodes to 0, below the 0x800 that three bytes must reach, so
  // it is refused.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return 0;
  return length;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

std::string TerminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t code = 0;
    const std::size_t length = SequenceLength(text, code);
    if (length == 0 || IsControl(code)) {
      out.append(kReplacement);
      // A malformed start drops one byte only, so that good text behind it survives: E3 41 becomes
      // U+FFFD and then "A".
      text.remove_prefix(length == 0 ? 1 : length);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

}  // namespace orv::pi2png
