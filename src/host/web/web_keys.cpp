#include "host/web/web_keys.h"

#include "host/keys/typed_text.h"
#include "platform/keyboard.h"

namespace orv::host {
namespace {

namespace key = platform::key;

struct NamedKey {
  std::string_view code;
  u16 bios;
};

constexpr NamedKey kExtendedKeys[] = {
    {"ArrowUp", key::kUp},       {"ArrowDown", key::kDown},       {"ArrowLeft", key::kLeft},
    {"ArrowRight", key::kRight}, {"Home", key::kHome},            {"End", key::kEnd},
    {"PageUp", key::kPageUp},    {"PageDown", key::kPageDown},    {"Insert", key::kInsert},
    {"Delete", key::kDelete},    {"Enter", key::kEnter},          {"NumpadEnter", key::kEnter},
    {"Escape", key::kEscape},    {"Backspace", key::kBackspace},  {"Tab", key::kTab},
};

// The keypad without Num Lock: the cursor keys. With it, the layout's `key` is the digit.
constexpr NamedKey kKeypadKeys[] = {
    {"Numpad8", key::kUp},     {"Numpad2", key::kDown},    {"Numpad4", key::kLeft},
    {"Numpad6", key::kRight},  {"Numpad7", key::kHome},    {"Numpad1", key::kEnd},
    {"Numpad9", key::kPageUp}, {"Numpad3", key::kPageDown}, {"Numpad0", key::kInsert},
    {"NumpadDecimal", key::kDelete},
};

struct PrintingKey {
  std::string_view code;
  char plain;
  char shifted;
};
constexpr PrintingKey kPrintingKeys[] = {
    {"Digit1", '1', '!'},       {"Digit2", '2', '@'},       {"Digit3", '3', '#'},
    {"Digit4", '4', '$'},       {"Digit5", '5', '%'},       {"Digit6", '6', '^'},
    {"Digit7", '7', '&'},       {"Digit8", '8', '*'},       {"Digit9", '9', '('},
    {"Digit0", '0', ')'},       {"Minus", '-', '_'},        {"Equal", '=', '+'},
    {"BracketLeft", '[', '{'},  {"BracketRight", ']', '}'}, {"Backslash", '\\', '|'},
    {"Semicolon", ';', ':'},    {"Quote", '\'', '"'},       {"Backquote", '`', '~'},
    {"Comma", ',', '<'},        {"Period", '.', '>'},       {"Slash", '/', '?'},
    {"Space", ' ', ' '},        {"NumpadAdd", '+', '+'},    {"NumpadSubtract", '-', '-'},
    {"NumpadMultiply", '*', '*'}, {"NumpadDivide", '/', '/'},
};

constexpr char kControlMask = 0x1F;

std::optional<u16> Find(const auto& table, std::string_view code) {
  for (const NamedKey& k : table)
    if (k.code == code) return k.bios;
  return std::nullopt;
}

std::optional<u16> FunctionKey(std::string_view code) {
  if (code.size() < 2 || code.size() > 3 || code[0] != 'F') return std::nullopt;
  int n = 0;
  for (char c : code.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 12) return std::nullopt;
  return key::FunctionKey(n);
}

// A letter by its place; the case from what the layout typed, so that Caps Lock counts.
std::optional<char> Letter(const WebKey& e) {
  if (e.code.size() != 4 || !e.code.starts_with("Key") || e.code[3] < 'A' || e.code[3] > 'Z') return std::nullopt;
  bool capital = e.shift;
  if (e.key.size() == 1 && ((e.key[0] >= 'a' && e.key[0] <= 'z') || (e.key[0] >= 'A' && e.key[0] <= 'Z')))
    capital = e.key[0] <= 'Z';
  return static_cast<char>((capital ? 'A' : 'a') + (e.code[3] - 'A'));
}

std::optional<u16> Keypad(const WebKey& e) {
  if (!e.code.starts_with("Numpad")) return std::nullopt;
  const bool num_lock = e.key.size() == 1 && ((e.key[0] >= '0' && e.key[0] <= '9') || e.key[0] == '.');
  if (num_lock) return key::ForCharacter(static_cast<u8>(e.key[0]));
  return Find(kKeypadKeys, e.code);
}

std::optional<char> Printing(const WebKey& e) {
  if (const auto letter = Letter(e)) return letter;
  for (const PrintingKey& p : kPrintingKeys)
    if (p.code == e.code) return e.shift ? p.shifted : p.plain;
  return std::nullopt;
}

// What an input method or a layout gives beyond ASCII: its Shift-JIS bytes, one key each.
std::vector<u16> WideCharacter(std::string_view text) {
  if (text.empty() || Utf8SequenceLength(static_cast<u8>(text[0])) != text.size() || text.size() < 2) return {};
  return KeysForWideCharacter(text).value_or(std::vector<u16>{});
}

}  // namespace

std::vector<u16> BiosKeysFor(const WebKey& e) {
  if (e.alt || e.meta) return {};
  if (const auto code = Find(kExtendedKeys, e.code)) return {*code};
  if (const auto code = FunctionKey(e.code)) return {*code};
  if (const auto code = Keypad(e)) return {*code};
  if (const std::optional<char> c = Printing(e)) {
    const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
    if (e.ctrl && letter) return {key::ForCharacter(static_cast<u8>(*c & kControlMask))};
    if (e.ctrl) return {};
    return {key::ForCharacter(static_cast<u8>(*c))};
  }
  return WideCharacter(e.key);
}

}  // namespace orv::host
