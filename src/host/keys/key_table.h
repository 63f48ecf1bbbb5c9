#pragma once
// The PC's keyboard, one row a physical key: how every host names it (the window's SDL scancode,
// which is the key's USB HID usage ID; the page's KeyboardEvent.code; what a terminal sends for
// it; the key scripts' name) and the key codes the IBM PC/AT BIOS puts in its buffer for it
// (INT 16h: scan code × 256 + character), plain and with Shift, Ctrl and Alt, on the US layout
// that is the only one the BIOS knows. The hosts find keys here and nowhere else, so that a key
// types the same code whichever host it is pressed on. Pure data and lookups: no host's headers.
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "platform/types.h"

namespace orv::host {

// The shift keys and locks held or on at a key's press.
struct KeyState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

struct PhysicalKey {
  // In key scripts as <Name> ("Up", "PgDn", "F12", "KP8"); a printing key is named by the
  // character it types, which a script writes as itself.
  std::string_view name;
  int hid_usage = 0;           // USB HID usage ID on the keyboard page = SDL_Scancode
  std::string_view dom_code;   // KeyboardEvent.code
  std::string_view dom_key;    // KeyboardEvent.key when the key types no character (Num Lock off)
  // What terminals send for the key alone (xterm, VT220, rxvt, the Linux console, application
  // modes); the CSI forms take xterm's modifier parameter.
  std::array<std::string_view, 4> terminal;
  std::string_view terminal_shifted;  // what they send for it with Shift, where that differs
  std::optional<u16> plain, shift, ctrl, alt;
  std::optional<u16> numeric;  // a keypad key with Num Lock on (or off with Shift)
  bool keypad = false;         // typed text never comes from the keypad
};

// A key as pressed: the key and the shift keys with it.
struct KeyPress {
  const PhysicalKey* key;
  KeyState state;
};

// Every key, the main block in the order of its scan codes first.
std::span<const PhysicalKey> KeyTable();

// What the BIOS buffers for the key in that state; nothing where it buffers nothing (Ctrl+1, a
// shift key alone). Alt wins over Ctrl, Ctrl over Shift, as in the BIOS's keyboard interrupt;
// Caps Lock shifts only the letters, Shift turns Num Lock's sense round on the keypad.
std::optional<u16> BiosCode(const PhysicalKey& key, const KeyState& state);
std::optional<u16> BiosCode(const KeyPress& press);
// `state` with the Shift, Ctrl and Alt of `modifiers` held too.
KeyState Held(KeyState state, const KeyState& modifiers);

// The window: an SDL_Scancode, which is the USB HID usage ID.
const PhysicalKey* KeyWithHidUsage(int usage);
// The page: a KeyboardEvent.code.
const PhysicalKey* KeyWithDomCode(std::string_view code);
// A key script's <Name>: Ctrl+, Alt+ and Shift+ in any order, then a key's name in any case
// ("Up", "f11", "KPEnter"; the keypad as with Num Lock on, as the PC starts), a printing key's
// character ("a", "!") or "lt" for '<'.
std::optional<KeyPress> PressForScriptName(std::string_view name);
// A terminal's escape sequence or control byte for a key alone, in the unmodified form that
// `terminal` and `terminal_shifted` list ("\x1b[A", "\x1b[23~", "\x1bOP", "\t").
std::optional<KeyPress> PressForTerminalSequence(std::string_view sequence);
// xterm's modifier parameter (CSI 1;5A, CSI 23;2~): 1 + Shift 1 + Alt 2 + Ctrl 4 (+ Meta 8).
KeyState StateForTerminalModifier(int parameter);

// The key and shift keys that type an ASCII character on a US keyboard: 'a' its key, 'A' with
// Shift, a control character with Ctrl ('\x01' Ctrl+A, '\0' Ctrl+2), Backspace, Tab, Enter and
// Escape their own keys.
std::optional<KeyPress> PressForCharacter(u8 c);
// The key code of a character typed on the host: its key's, or with no key (a byte above 7Fh, as
// an input method delivers Shift-JIS) the byte itself with scan code 0.
u16 KeyForCharacter(u8 c);

}  // namespace orv::host
