#include "platform/keyboard.h"

#include <string_view>

namespace orv::platform::key {
namespace {

// The US keyboard's printing keys as the BIOS numbers them: each row of the layout, from the
// scan code of its first key on, unshifted and shifted.
struct KeyRow {
  u8 first_scan_code;
  std::string_view plain;
  std::string_view shifted;
};

constexpr KeyRow kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

// Keys whose character is a control code, and the other control codes the BIOS gives with Ctrl.
struct ControlKey {
  u8 character;
  u16 code;
};

constexpr ControlKey kControlKeys[] = {
    {0x08, kBackspace}, {0x09, kTab}, {0x0D, kEnter}, {0x0A, 0x1C0A}, {0x1B, kEscape},
    {0x1C, 0x2B1C},     {0x1D, 0x1B1D}, {0x1E, 0x071E}, {0x1F, 0x0C1F}, {0x7F, 0x0E7F},
};

constexpr u8 kFirstControlLetter = 0x01;  // Ctrl-A
constexpr u8 kLastControlLetter = 0x1A;   // Ctrl-Z

u16 Code(u8 scan_code, u8 character) { return static_cast<u16>(scan_code << 8 | character); }

u16 PrintingKey(u8 c) {
  for (const KeyRow& row : kRows) {
    for (std::string_view keys : {row.plain, row.shifted}) {
      const std::size_t at = keys.find(static_cast<char>(c));
      if (at != std::string_view::npos) return Code(static_cast<u8>(row.first_scan_code + at), c);
    }
  }
  return c;  // no key of its own (bytes typed through an input method): scan code 0
}

}  // namespace

u16 ForCharacter(u8 c) {
  for (const ControlKey& k : kControlKeys) {
    if (k.character == c) return k.code;
  }
  if (c >= kFirstControlLetter && c <= kLastControlLetter) {
    // Ctrl with a letter: that letter's key.
    return static_cast<u16>((PrintingKey(static_cast<u8>('a' + c - 1)) & 0xFF00) | c);
  }
  if (c >= 0x80) return c;
  return PrintingKey(c);
}

}  // namespace orv::platform::key
