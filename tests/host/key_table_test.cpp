// Every key of the key table, with every combination of shift keys, pressed on every host — the
// window's SDL key events, the page's browser events, the bytes a terminal sends, a key script's
// names — types the one BIOS code the table gives; and the codes the table gives are the PC/AT
// BIOS's.
#include "host/keys/key_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "host/keys/key_script.h"
#include "host/web/web_keys.h"
#ifdef ORV_HAVE_WINDOW
#include "host/window/sdl_keys.h"
#endif
#ifdef ORV_HAVE_TERMINAL
#include "host/terminal/terminal_input.h"
#endif

namespace orv::host {
namespace {

using Codes = std::vector<u16>;

// One way a host received a press, and what it typed.
struct Typed {
  std::string how;
  Codes codes;
};

Codes AsCodes(std::optional<u16> code) { return code ? Codes{*code} : Codes{}; }

bool IsLetter(const PhysicalKey& k) { return k.plain && (*k.plain & 0xFF) >= 'a' && (*k.plain & 0xFF) <= 'z'; }

// The character a US keyboard types with the key in that state, when it types one (Ctrl and Alt
// aside); 0 when it types none.
char CharacterTyped(const PhysicalKey& k, const KeyState& s) {
  const bool shifted = IsLetter(k) ? s.shift != s.caps_lock : s.shift;
  std::optional<u16> code = shifted ? k.shift : k.plain;
  if (k.numeric) code = s.num_lock != s.shift ? k.numeric : std::nullopt;
  return code ? static_cast<char>(*code & 0xFF) : '\0';
}

std::string StateName(const KeyState& s) {
  std::string name;
  for (const auto& [held, what] : {std::pair{s.ctrl, "Ctrl+"}, std::pair{s.alt, "Alt+"}, std::pair{s.shift, "Shift+"},
                                   std::pair{s.caps_lock, "CapsLock+"}, std::pair{s.num_lock, "NumLock+"}})
    if (held) name += what;
  return name;
}

std::string Printable(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\x1b') {
      text += "ESC";
    } else if (static_cast<u8>(c) < 0x20 || c == 0x7F) {
      text += "^" + std::to_string(static_cast<int>(c));
    } else {
      text += c;
    }
  }
  return text;
}

// --- the window: an SDL key event ---

#ifdef ORV_HAVE_WINDOW
std::vector<Typed> ThroughWindow(const KeyPress& p) {
  SDL_Keysym k{};
  k.scancode = static_cast<SDL_Scancode>(p.key->hid_usage);
  k.mod = static_cast<Uint16>((p.state.shift ? KMOD_LSHIFT : 0) | (p.state.ctrl ? KMOD_LCTRL : 0) |
                              (p.state.alt ? KMOD_LALT : 0) | (p.state.caps_lock ? KMOD_CAPS : 0) |
                              (p.state.num_lock ? KMOD_NUM : 0));
  return {{"SDL scancode " + std::to_string(p.key->hid_usage), AsCodes(BiosKeyFor(k))}};
}
#else
std::vector<Typed> ThroughWindow(const KeyPress&) { return {}; }
#endif

// --- the page: a browser's keydown event ---

std::vector<Typed> ThroughPage(const KeyPress& p) {
  // The browser names the keys that type no character, and Enter, Tab, Backspace and Escape.
  const char c = CharacterTyped(*p.key, p.state);
  const bool named = !p.key->dom_key.empty() && !(p.key->numeric && c != '\0');
  const std::string key = named ? std::string(p.key->dom_key) : std::string(1, c);
  const WebKey event{.code = p.key->dom_code, .key = key, .shift = p.state.shift, .ctrl = p.state.ctrl, .alt = p.state.alt};
  return {{"code " + std::string(p.key->dom_code) + " key " + key, BiosKeysFor(event)}};
}

// --- the terminal: the bytes terminals send ---

#ifdef ORV_HAVE_TERMINAL
// xterm's modifier parameter.
int ModifierParameter(const KeyState& s) { return 1 + (s.shift ? 1 : 0) + (s.alt ? 2 : 0) + (s.ctrl ? 4 : 0); }

// A key's unmodified CSI form with the modifier parameter: CSI A → CSI 1;m A, CSI 23~ → CSI 23;m~.
std::optional<std::string> WithModifierParameter(std::string_view form, int m) {
  if (!form.starts_with("\x1b[") || form.size() < 3 || form[2] == '[') return std::nullopt;
  const std::string parameter = ";" + std::to_string(m);
  if (form.ends_with('~')) return std::string(form.substr(0, form.size() - 1)) + parameter + "~";
  if (form.size() == 3) return "\x1b[1" + parameter + form[2];
  return std::nullopt;
}

// The control bytes that are keys of their own in a terminal (Backspace, Tab, Ctrl+Enter, Enter,
// Escape), or its quit key: a terminal cannot send Ctrl with the letters or keys that have them.
bool IsTerminalsOwnByte(u8 c) { return c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0D || c == 0x1B || c == 0x1C; }

bool Modified(const KeyState& s) { return s.shift || s.ctrl || s.alt; }

// The escape sequences of a key that has them: the forms as listed, and with xterm's modifier
// parameter the CSI forms.
std::vector<std::string> SequencesSent(const PhysicalKey& k, const KeyState& s) {
  std::vector<std::string> sent;
  for (std::string_view form : k.terminal) {
    if (form.empty()) continue;
    if (!Modified(s)) sent.emplace_back(form);
    if (Modified(s))
      if (auto with = WithModifierParameter(form, ModifierParameter(s))) sent.push_back(*with);
  }
  return sent;
}

// Backspace, Tab, Enter and Escape: their bytes, the back tab, Alt as ESC before the byte.
std::vector<std::string> ControlByteSent(const PhysicalKey& k, const KeyState& s) {
  std::vector<std::string> sent;
  for (std::string_view form : k.terminal)
    if (!form.empty() && !Modified(s)) sent.emplace_back(form);
  const bool only_shift = s.shift && !s.ctrl && !s.alt, only_alt = s.alt && !s.ctrl && !s.shift;
  if (only_shift && !k.terminal_shifted.empty()) sent.emplace_back(k.terminal_shifted);
  if (only_alt && k.terminal[0] != "\x1b") sent.push_back("\x1b" + std::string(k.terminal[0]));
  return sent;
}

// A key that types a character: the character, Ctrl as its control byte where that names no key
// of its own, Alt as ESC before either.
std::vector<std::string> CharacterSent(const PhysicalKey& k, const KeyState& s) {
  std::vector<std::string> sent;
  const std::string alt = s.alt ? "\x1b" : "";
  if (!s.ctrl) sent.push_back(alt + CharacterTyped(k, s));
  const u8 control = k.ctrl ? static_cast<u8>(*k.ctrl & 0xFF) : 0xFF;
  if (s.ctrl && control < 0x20 && !IsTerminalsOwnByte(control)) sent.push_back(alt + static_cast<char>(control));
  return sent;
}

// kitty's CSI code ; modifier u and xterm's modifyOtherKeys CSI 27 ; modifier ; code ~, by the
// code of the byte or character the key sends alone.
std::vector<std::string> ModifiedKeySent(u8 code, const KeyState& s) {
  const std::string n = std::to_string(code), m = std::to_string(ModifierParameter(s));
  std::vector<std::string> sent{"\x1b[" + n + ";" + m + "u"};
  if (Modified(s)) sent.push_back("\x1b[27;" + m + ";" + n + "~");
  return sent;
}

// What terminals send for the press. The keypad only in application keypad mode (otherwise it
// sends the grey keys' forms); Caps Lock only as the letters' capitals.
std::vector<std::string> TerminalSends(const KeyPress& p) {
  const PhysicalKey& k = *p.key;
  const KeyState& s = p.state;
  const std::string_view first = k.terminal[0];
  if (k.keypad) return !Modified(s) && s.num_lock ? std::vector<std::string>{std::string(first)} : std::vector<std::string>{};
  if (s.caps_lock && !IsLetter(k)) return {};
  if (first.size() > 1) return SequencesSent(k, s);
  if (first.empty() && !k.plain) return {};  // Pause
  std::vector<std::string> sent = first.empty() ? CharacterSent(k, s) : ControlByteSent(k, s);
  if (!s.caps_lock) {
    const u8 code = first.empty() ? static_cast<u8>(*k.plain & 0xFF) : static_cast<u8>(first[0]);
    for (std::string& more : ModifiedKeySent(code, s)) sent.push_back(std::move(more));
  }
  return sent;
}

Codes TerminalTypes(std::string_view bytes) {
  TerminalInput input;
  std::vector<TerminalEvent> events;
  input.Feed(bytes, events);
  input.Expire(events);
  Codes codes;
  for (const TerminalEvent& e : events) {
    if (e.kind == TerminalEvent::Kind::kKeys) {
      codes.insert(codes.end(), e.codes.begin(), e.codes.end());
    } else {
      codes.push_back(0xFFFF);  // not a key at all: matches no BIOS code
    }
  }
  return codes;
}

std::vector<Typed> ThroughTerminal(const KeyPress& p) {
  std::vector<Typed> typed;
  for (const std::string& bytes : TerminalSends(p)) typed.push_back({"terminal " + Printable(bytes), TerminalTypes(bytes)});
  return typed;
}
#else
std::vector<Typed> ThroughTerminal(const KeyPress&) { return {}; }
#endif

// --- key scripts: <Ctrl+Alt+Shift+Name> ---

std::vector<Typed> ThroughScript(const KeyPress& p) {
  // A script has no locks; its keypad is as with Num Lock on.
  if (p.state.caps_lock || (p.key->keypad && !p.state.num_lock)) return {};
  std::string script = "<";
  if (p.state.ctrl) script += "Ctrl+";
  if (p.state.alt) script += "Alt+";
  if (p.state.shift) script += "Shift+";
  script += std::string(p.key->name) + ">";
  const KeyScriptResult result = ParseKeyScript(script);
  return {{"script " + script, result.ok() ? result.script.Codes() : Codes{}}};
}

std::vector<Typed> ThroughEveryHost(const KeyPress& p) {
  std::vector<Typed> all;
  for (auto host : {ThroughWindow, ThroughPage, ThroughTerminal, ThroughScript})
    for (Typed& t : host(p)) all.push_back(std::move(t));
  return all;
}

std::vector<KeyState> StatesFor(const PhysicalKey& k) {
  std::vector<KeyState> states;
  for (int held = 0; held < 8; ++held) {
    for (bool lock : {false, true}) {
      KeyState s{.shift = (held & 1) != 0, .ctrl = (held & 2) != 0, .alt = (held & 4) != 0};
      (k.keypad ? s.num_lock : s.caps_lock) = lock;
      states.push_back(s);
    }
  }
  return states;
}

TEST(KeyTable, EveryKeyTypesTheSameCodeOnEveryHost) {
  for (const PhysicalKey& k : KeyTable()) {
    for (const KeyState& s : StatesFor(k)) {
      const KeyPress press{&k, s};
      const Codes expected = AsCodes(BiosCode(press));
      const std::vector<Typed> typed = ThroughEveryHost(press);
      EXPECT_GE(typed.size(), 2u) << k.name;
      for (const Typed& t : typed) EXPECT_EQ(t.codes, expected) << StateName(s) << k.name << " through " << t.how;
    }
  }
}

// The PC/AT BIOS's codes for the keys whose codes the hosts once disagreed on or are easily got
// wrong, pressed on every host.
struct BiosCase {
  std::string_view name;
  KeyState state;
  std::optional<u16> code;
};

const BiosCase kBiosCases[] = {
    {.name = "1", .state = {.ctrl = true}, .code = std::nullopt},  // no code on a real BIOS
    {.name = "2", .state = {.ctrl = true}, .code = 0x0300},
    {.name = "6", .state = {.ctrl = true}, .code = 0x071E},
    {.name = "-", .state = {.ctrl = true}, .code = 0x0C1F},
    {.name = "]", .state = {.ctrl = true}, .code = 0x1B1D},
    {.name = "h", .state = {.ctrl = true}, .code = 0x2308},
    {.name = "1", .state = {.shift = true}, .code = 0x0221},
    {.name = "a", .state = {.alt = true}, .code = 0x1E00},
    {.name = "z", .state = {.shift = true, .alt = true}, .code = 0x2C00},
    {.name = "m", .state = {.ctrl = true, .alt = true}, .code = 0x3200},
    {.name = "1", .state = {.alt = true}, .code = 0x7800},
    {.name = "=", .state = {.alt = true}, .code = 0x8300},
    {.name = "F1", .state = {}, .code = 0x3B00},
    {.name = "F10", .state = {.shift = true}, .code = 0x5D00},
    {.name = "F11", .state = {}, .code = 0x8500},
    {.name = "F12", .state = {}, .code = 0x8600},
    {.name = "F11", .state = {.shift = true}, .code = 0x8700},
    {.name = "F12", .state = {.shift = true}, .code = 0x8800},
    {.name = "F11", .state = {.ctrl = true}, .code = 0x8900},
    {.name = "F12", .state = {.ctrl = true}, .code = 0x8A00},
    {.name = "F11", .state = {.alt = true}, .code = 0x8B00},
    {.name = "F12", .state = {.alt = true}, .code = 0x8C00},
    {.name = "Tab", .state = {}, .code = 0x0F09},
    {.name = "Tab", .state = {.shift = true}, .code = 0x0F00},
    {.name = "Enter", .state = {.ctrl = true}, .code = 0x1C0A},
    {.name = "Backspace", .state = {.ctrl = true}, .code = 0x0E7F},
    {.name = "Esc", .state = {.alt = true}, .code = 0x0100},
    {.name = "Right", .state = {.ctrl = true}, .code = 0x7400},
    {.name = "Up", .state = {.alt = true}, .code = 0x9800},
    {.name = "KP8", .state = {}, .code = 0x4800},
    {.name = "KP8", .state = {.num_lock = true}, .code = 0x4838},
    {.name = "KP8", .state = {.shift = true, .num_lock = true}, .code = 0x4800},
    {.name = "KP8", .state = {.ctrl = true}, .code = 0x8D00},
    {.name = "KP5", .state = {}, .code = std::nullopt},
    {.name = "KP5", .state = {.num_lock = true}, .code = 0x4C35},
    {.name = "KP.", .state = {.num_lock = true}, .code = 0x532E},
    {.name = "KP+", .state = {}, .code = 0x4E2B},
    {.name = "KP/", .state = {.num_lock = true}, .code = 0x352F},
    {.name = "KPEnter", .state = {}, .code = 0x1C0D},
    {.name = "Pause", .state = {.ctrl = true}, .code = 0x0000},  // Ctrl+Break
};

const PhysicalKey& Named(std::string_view name) {
  for (const PhysicalKey& k : KeyTable())
    if (k.name == name) return k;
  ADD_FAILURE() << "no key " << name;
  return KeyTable().front();
}

TEST(KeyTable, GivesTheBiosCodesOnEveryHost) {
  for (const BiosCase& c : kBiosCases) {
    const KeyPress press{&Named(c.name), c.state};
    EXPECT_EQ(BiosCode(press), c.code) << StateName(c.state) << c.name;
    for (const Typed& t : ThroughEveryHost(press))
      EXPECT_EQ(t.codes, AsCodes(c.code)) << StateName(c.state) << c.name << " through " << t.how;
  }
}

#ifdef ORV_HAVE_WINDOW
// The table's HID usages are the keys SDL names so: its names are the table's, but for a few.
TEST(KeyTable, NamesTheKeysBySdlsScancodes) {
  const std::pair<std::string_view, std::string_view> kSdlsOwnNames[] = {
      {"Esc", "Escape"}, {"Enter", "Return"}, {"Ins", "Insert"}, {"Del", "Delete"}, {"PgUp", "PageUp"}, {"PgDn", "PageDown"}};
  for (const PhysicalKey& k : KeyTable()) {
    std::string name(k.name);
    if (name.size() == 1) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (k.keypad) name = "Keypad " + name.substr(2);
    for (const auto& [ours, sdls] : kSdlsOwnNames)
      if (k.name == ours) name = sdls;
    EXPECT_EQ(SDL_GetScancodeName(static_cast<SDL_Scancode>(k.hid_usage)), name) << k.name;
  }
}
#endif

}  // namespace
}  // namespace orv::host
