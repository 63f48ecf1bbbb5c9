#include "host/keys/key_table.h"

#include <cctype>

namespace orv::host {
namespace {

constexpr u16 Code(u8 scan_code, u8 character) { return static_cast<u16>(scan_code << 8 | character); }
constexpr u16 Extended(u8 scan_code) { return Code(scan_code, 0); }
constexpr u8 CharacterOf(u16 code) { return static_cast<u8>(code & 0xFF); }

constexpr u8 kControlMask = 0x1F;

// A letter: Shift and Caps Lock give the capital, Ctrl its control character, Alt the bare scan code.
constexpr PhysicalKey Letter(std::string_view name, int usage, std::string_view dom_code, u8 scan) {
  const u8 c = static_cast<u8>(name[0]);
  return {.name = name, .hid_usage = usage, .dom_code = dom_code,
          .plain = Code(scan, c), .shift = Code(scan, static_cast<u8>(c - 'a' + 'A')),
          .ctrl = Code(scan, static_cast<u8>(c & kControlMask)), .alt = Extended(scan)};
}

// A digit or punctuation key. The BIOS has a Ctrl code only for the few whose character has a
// control character (2 @, 6 ^, - _, [ ] \); Alt with a digit is a code of its own.
constexpr PhysicalKey Printing(std::string_view name, int usage, std::string_view dom_code, u8 scan, char shifted,
                               std::optional<u16> ctrl, u16 alt) {
  return {.name = name, .hid_usage = usage, .dom_code = dom_code, .plain = Code(scan, static_cast<u8>(name[0])),
          .shift = Code(scan, static_cast<u8>(shifted)), .ctrl = ctrl, .alt = alt};
}

// A key that the browser names rather than by a character it types, with its code in each state.
constexpr PhysicalKey Function(std::string_view name, int usage, std::string_view dom_code,
                               std::array<std::string_view, 4> terminal, u16 plain, u16 shift, u16 ctrl, u16 alt) {
  return {.name = name, .hid_usage = usage, .dom_code = dom_code, .dom_key = dom_code, .terminal = terminal,
          .plain = plain, .shift = shift, .ctrl = ctrl, .alt = alt};
}

// F1-F10 are 3Bh-44h, with Shift 54h-5Dh, with Ctrl 5Eh-67h, with Alt 68h-71h.
constexpr PhysicalKey F1ToF10(std::string_view name, int n, std::array<std::string_view, 4> terminal) {
  const u8 i = static_cast<u8>(n - 1);
  return Function(name, 58 + i, name, terminal, Extended(0x3B + i), Extended(0x54 + i), Extended(0x5E + i),
                  Extended(0x68 + i));
}

// The grey editing and cursor keys: Alt gives them codes from 97h on, the keypad's own plus 50h.
constexpr PhysicalKey Grey(std::string_view name, int usage, std::string_view dom_code,
                           std::array<std::string_view, 4> terminal, u8 scan, u8 ctrl_scan) {
  return Function(name, usage, dom_code, terminal, Extended(scan), Extended(scan), Extended(ctrl_scan),
                  Extended(static_cast<u8>(scan + 0x50)));
}

// A keypad digit: the grey key's code with Num Lock off, the digit with its own scan code with it
// on. Alt with the digits makes a character from its code when Alt is let go; that is not the
// key's own code, and the PC here does not compose it.
constexpr PhysicalKey KeypadDigit(std::string_view name, int usage, std::string_view dom_code, std::string_view dom_key,
                                  std::string_view application, u8 scan, char digit, std::optional<u16> cursor,
                                  u8 ctrl_scan) {
  return {.name = name, .hid_usage = usage, .dom_code = dom_code, .dom_key = dom_key, .terminal = {application},
          .plain = cursor, .ctrl = Extended(ctrl_scan), .numeric = Code(scan, static_cast<u8>(digit)), .keypad = true};
}

// A keypad operator: its character whatever Num Lock and Shift say.
constexpr PhysicalKey KeypadOperator(std::string_view name, int usage, std::string_view dom_code,
                                     std::string_view application, u8 scan, char c, u8 ctrl_scan, u16 alt) {
  return {.name = name, .hid_usage = usage, .dom_code = dom_code, .terminal = {application},
          .plain = Code(scan, static_cast<u8>(c)), .shift = Code(scan, static_cast<u8>(c)),
          .ctrl = Extended(ctrl_scan), .alt = alt, .keypad = true};
}

// HID usages are those of the USB HID usage tables' keyboard page (SDL's scancodes); the terminal
// forms are what xterm, VT220 and rxvt terminals and the Linux console send.
constexpr PhysicalKey kKeys[] = {
    Function("Esc", 41, "Escape", {"\x1b"}, 0x011B, 0x011B, 0x011B, Extended(0x01)),
    Printing("1", 30, "Digit1", 0x02, '!', {}, Extended(0x78)),
    Printing("2", 31, "Digit2", 0x03, '@', Extended(0x03), Extended(0x79)),
    Printing("3", 32, "Digit3", 0x04, '#', {}, Extended(0x7A)),
    Printing("4", 33, "Digit4", 0x05, '$', {}, Extended(0x7B)),
    Printing("5", 34, "Digit5", 0x06, '%', {}, Extended(0x7C)),
    Printing("6", 35, "Digit6", 0x07, '^', Code(0x07, 0x1E), Extended(0x7D)),
    Printing("7", 36, "Digit7", 0x08, '&', {}, Extended(0x7E)),
    Printing("8", 37, "Digit8", 0x09, '*', {}, Extended(0x7F)),
    Printing("9", 38, "Digit9", 0x0A, '(', {}, Extended(0x80)),
    Printing("0", 39, "Digit0", 0x0B, ')', {}, Extended(0x81)),
    Printing("-", 45, "Minus", 0x0C, '_', Code(0x0C, 0x1F), Extended(0x82)),
    Printing("=", 46, "Equal", 0x0D, '+', {}, Extended(0x83)),
    Function("Backspace", 42, "Backspace", {"\x7f", "\x08"}, 0x0E08, 0x0E08, 0x0E7F, Extended(0x0E)),
    {.name = "Tab", .hid_usage = 43, .dom_code = "Tab", .dom_key = "Tab", .terminal = {"\t"},
     .terminal_shifted = "\x1b[Z", .plain = 0x0F09, .shift = Extended(0x0F), .ctrl = Extended(0x94),
     .alt = Extended(0xA5)},
    Letter("q", 20, "KeyQ", 0x10), Letter("w", 26, "KeyW", 0x11), Letter("e", 8, "KeyE", 0x12),
    Letter("r", 21, "KeyR", 0x13), Letter("t", 23, "KeyT", 0x14), Letter("y", 28, "KeyY", 0x15),
    Letter("u", 24, "KeyU", 0x16), Letter("i", 12, "KeyI", 0x17), Letter("o", 18, "KeyO", 0x18),
    Letter("p", 19, "KeyP", 0x19),
    Printing("[", 47, "BracketLeft", 0x1A, '{', Code(0x1A, 0x1B), Extended(0x1A)),
    Printing("]", 48, "BracketRight", 0x1B, '}', Code(0x1B, 0x1D), Extended(0x1B)),
    Function("Enter", 40, "Enter", {"\r"}, 0x1C0D, 0x1C0D, 0x1C0A, Extended(0x1C)),
    Letter("a", 4, "KeyA", 0x1E), Letter("s", 22, "KeyS", 0x1F), Letter("d", 7, "KeyD", 0x20),
    Letter("f", 9, "KeyF", 0x21), Letter("g", 10, "KeyG", 0x22), Letter("h", 11, "KeyH", 0x23),
    Letter("j", 13, "KeyJ", 0x24), Letter("k", 14, "KeyK", 0x25), Letter("l", 15, "KeyL", 0x26),
    Printing(";", 51, "Semicolon", 0x27, ':', {}, Extended(0x27)),
    Printing("'", 52, "Quote", 0x28, '"', {}, Extended(0x28)),
    Printing("`", 53, "Backquote", 0x29, '~', {}, Extended(0x29)),
    Printing("\\", 49, "Backslash", 0x2B, '|', Code(0x2B, 0x1C), Extended(0x2B)),
    Letter("z", 29, "KeyZ", 0x2C), Letter("x", 27, "KeyX", 0x2D), Letter("c", 6, "KeyC", 0x2E),
    Letter("v", 25, "KeyV", 0x2F), Letter("b", 5, "KeyB", 0x30), Letter("n", 17, "KeyN", 0x31),
    Letter("m", 16, "KeyM", 0x32),
    Printing(",", 54, "Comma", 0x33, '<', {}, Extended(0x33)),
    Printing(".", 55, "Period", 0x34, '>', {}, Extended(0x34)),
    Printing("/", 56, "Slash", 0x35, '?', {}, Extended(0x35)),
    {.name = "Space", .hid_usage = 44, .dom_code = "Space", .plain = 0x3920, .shift = 0x3920, .ctrl = 0x3920,
     .alt = 0x3920},
    F1ToF10("F1", 1, {"\x1bOP", "\x1b[P", "\x1b[11~", "\x1b[[A"}),
    F1ToF10("F2", 2, {"\x1bOQ", "\x1b[Q", "\x1b[12~", "\x1b[[B"}),
    F1ToF10("F3", 3, {"\x1bOR", "\x1b[R", "\x1b[13~", "\x1b[[C"}),
    F1ToF10("F4", 4, {"\x1bOS", "\x1b[S", "\x1b[14~", "\x1b[[D"}),
    F1ToF10("F5", 5, {"\x1b[15~", "\x1b[[E"}),
    F1ToF10("F6", 6, {"\x1b[17~"}),
    F1ToF10("F7", 7, {"\x1b[18~"}),
    F1ToF10("F8", 8, {"\x1b[19~"}),
    F1ToF10("F9", 9, {"\x1b[20~"}),
    F1ToF10("F10", 10, {"\x1b[21~"}),
    // The enhanced keyboard's F11 and F12: 85h and 86h, with Shift 87h/88h, Ctrl 89h/8Ah, Alt 8Bh/8Ch.
    Function("F11", 68, "F11", {"\x1b[23~"}, Extended(0x85), Extended(0x87), Extended(0x89), Extended(0x8B)),
    Function("F12", 69, "F12", {"\x1b[24~"}, Extended(0x86), Extended(0x88), Extended(0x8A), Extended(0x8C)),
    Grey("Ins", 73, "Insert", {"\x1b[2~"}, 0x52, 0x92),
    Grey("Home", 74, "Home", {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~"}, 0x47, 0x77),
    Grey("PgUp", 75, "PageUp", {"\x1b[5~"}, 0x49, 0x84),
    Grey("Del", 76, "Delete", {"\x1b[3~"}, 0x53, 0x93),
    Grey("End", 77, "End", {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~"}, 0x4F, 0x75),
    Grey("PgDn", 78, "PageDown", {"\x1b[6~"}, 0x51, 0x76),
    Grey("Right", 79, "ArrowRight", {"\x1b[C", "\x1bOC"}, 0x4D, 0x74),
    Grey("Left", 80, "ArrowLeft", {"\x1b[D", "\x1bOD"}, 0x4B, 0x73),
    Grey("Down", 81, "ArrowDown", {"\x1b[B", "\x1bOB"}, 0x50, 0x91),
    Grey("Up", 82, "ArrowUp", {"\x1b[A", "\x1bOA"}, 0x48, 0x8D),
    // Ctrl+Break: the BIOS empties its buffer and puts in code 0.
    {.name = "Pause", .hid_usage = 72, .dom_code = "Pause", .dom_key = "Pause", .ctrl = 0x0000},
    // The keypad, with what terminals send in application keypad mode.
    KeypadOperator("KP/", 84, "NumpadDivide", "\x1bOo", 0x35, '/', 0x95, Extended(0xA4)),
    KeypadOperator("KP*", 85, "NumpadMultiply", "\x1bOj", 0x37, '*', 0x96, Extended(0x37)),
    KeypadOperator("KP-", 86, "NumpadSubtract", "\x1bOm", 0x4A, '-', 0x8E, Extended(0x4A)),
    KeypadOperator("KP+", 87, "NumpadAdd", "\x1bOk", 0x4E, '+', 0x90, Extended(0x4E)),
    {.name = "KPEnter", .hid_usage = 88, .dom_code = "NumpadEnter", .dom_key = "Enter", .terminal = {"\x1bOM"},
     .plain = 0x1C0D, .shift = 0x1C0D, .ctrl = 0x1C0A, .alt = Extended(0xA6), .keypad = true},
    KeypadDigit("KP1", 89, "Numpad1", "End", "\x1bOq", 0x4F, '1', Extended(0x4F), 0x75),
    KeypadDigit("KP2", 90, "Numpad2", "ArrowDown", "\x1bOr", 0x50, '2', Extended(0x50), 0x91),
    KeypadDigit("KP3", 91, "Numpad3", "PageDown", "\x1bOs", 0x51, '3', Extended(0x51), 0x76),
    KeypadDigit("KP4", 92, "Numpad4", "ArrowLeft", "\x1bOt", 0x4B, '4', Extended(0x4B), 0x73),
    KeypadDigit("KP5", 93, "Numpad5", "Clear", "\x1bOu", 0x4C, '5', {}, 0x8F),
    KeypadDigit("KP6", 94, "Numpad6", "ArrowRight", "\x1bOv", 0x4D, '6', Extended(0x4D), 0x74),
    KeypadDigit("KP7", 95, "Numpad7", "Home", "\x1bOw", 0x47, '7', Extended(0x47), 0x77),
    KeypadDigit("KP8", 96, "Numpad8", "ArrowUp", "\x1bOx", 0x48, '8', Extended(0x48), 0x8D),
    KeypadDigit("KP9", 97, "Numpad9", "PageUp", "\x1bOy", 0x49, '9', Extended(0x49), 0x84),
    KeypadDigit("KP0", 98, "Numpad0", "Insert", "\x1bOp", 0x52, '0', Extended(0x52), 0x92),
    KeypadDigit("KP.", 99, "NumpadDecimal", "Delete", "\x1bOn", 0x53, '.', Extended(0x53), 0x93),
};

constexpr bool IsLetter(const PhysicalKey& k) {
  return k.plain && CharacterOf(*k.plain) >= 'a' && CharacterOf(*k.plain) <= 'z';
}

// Each name, usage and code belongs to one key. (That each terminal form does too, the table's
// test shows: it types every form and expects its own key. GCC 12 cannot read the forms an
// initializer leaves out in a constant expression.)
constexpr bool EachOnce() {
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    for (std::size_t j = i + 1; j < std::size(kKeys); ++j) {
      const PhysicalKey &a = kKeys[i], &b = kKeys[j];
      if (a.name == b.name || a.hid_usage == b.hid_usage || a.dom_code == b.dom_code) return false;
    }
  }
  return true;
}
static_assert(EachOnce());

bool SameWithoutCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// "Ctrl+", "Alt+" or "Shift+" at the front of a script's name, taken off and held.
bool TakeModifier(std::string_view& name, KeyState& state) {
  struct Modifier {
    std::string_view prefix;
    bool KeyState::*held;
  };
  for (const Modifier m : {Modifier{"ctrl+", &KeyState::ctrl}, Modifier{"alt+", &KeyState::alt},
                           Modifier{"shift+", &KeyState::shift}}) {
    if (name.size() > m.prefix.size() && SameWithoutCase(name.substr(0, m.prefix.size()), m.prefix)) {
      state.*m.held = true;
      name.remove_prefix(m.prefix.size());
      return true;
    }
  }
  return false;
}

// The first key of the main block whose code in that column types `c`. Character 0 is no
// character in a plain or shifted code (the function keys'), but Ctrl+2's NUL.
const PhysicalKey* KeyTyping(u8 c, std::optional<u16> PhysicalKey::*column) {
  const bool control = column == &PhysicalKey::ctrl;
  for (const PhysicalKey& k : kKeys) {
    const std::optional<u16>& code = k.*column;
    if (!k.keypad && code && CharacterOf(*code) == c && (c != 0 || control)) return &k;
  }
  return nullptr;
}

}  // namespace

std::span<const PhysicalKey> KeyTable() { return kKeys; }

std::optional<u16> BiosCode(const PhysicalKey& k, const KeyState& s) {
  if (s.alt) return k.alt;
  if (s.ctrl) return k.ctrl;
  if (k.numeric) return s.num_lock != s.shift ? k.numeric : k.plain;
  const bool shifted = IsLetter(k) ? s.shift != s.caps_lock : s.shift;
  return shifted ? k.shift : k.plain;
}

KeyState Held(KeyState state, const KeyState& modifiers) {
  state.shift |= modifiers.shift;
  state.ctrl |= modifiers.ctrl;
  state.alt |= modifiers.alt;
  return state;
}

std::optional<u16> BiosCode(const KeyPress& press) { return BiosCode(*press.key, press.state); }

const PhysicalKey* KeyWithHidUsage(int usage) {
  for (const PhysicalKey& k : kKeys)
    if (k.hid_usage == usage) return &k;
  return nullptr;
}

const PhysicalKey* KeyWithDomCode(std::string_view code) {
  for (const PhysicalKey& k : kKeys)
    if (k.dom_code == code) return &k;
  return nullptr;
}

std::optional<KeyPress> PressForScriptName(std::string_view name) {
  KeyState modifiers;
  while (TakeModifier(name, modifiers)) {
  }
  std::optional<KeyPress> press;
  if (SameWithoutCase(name, "lt")) {
    press = PressForCharacter('<');
  } else if (name.size() == 1) {
    press = PressForCharacter(static_cast<u8>(name[0]));
  } else {
    for (const PhysicalKey& k : kKeys)
      if (SameWithoutCase(k.name, name)) press = KeyPress{&k, {.num_lock = true}};
  }
  if (press) press->state = Held(press->state, modifiers);
  return press;
}

std::optional<KeyPress> PressForTerminalSequence(std::string_view sequence) {
  if (sequence.empty()) return std::nullopt;
  for (const PhysicalKey& k : kKeys) {
    for (std::string_view form : k.terminal)
      if (form == sequence) return KeyPress{&k, {.num_lock = k.keypad}};
    if (k.terminal_shifted == sequence) return KeyPress{&k, {.shift = true}};
  }
  return std::nullopt;
}

KeyState StateForTerminalModifier(int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  return {.shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & 2) != 0};
}

std::optional<KeyPress> PressForCharacter(u8 c) {
  if (const PhysicalKey* k = KeyTyping(c, &PhysicalKey::plain)) return KeyPress{k, {}};
  if (const PhysicalKey* k = KeyTyping(c, &PhysicalKey::shift)) return KeyPress{k, {.shift = true}};
  if (const PhysicalKey* k = KeyTyping(c, &PhysicalKey::ctrl)) return KeyPress{k, {.ctrl = true}};
  return std::nullopt;
}

u16 KeyForCharacter(u8 c) {
  if (const std::optional<KeyPress> press = PressForCharacter(c))
    if (const std::optional<u16> code = BiosCode(*press)) return *code;
  return c;  // no key of its own: scan code 0
}

}  // namespace orv::host
