#include "host/window/sdl_keys.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "host/keys/named_keys.h"
#include "platform/keyboard.h"

namespace orv::host {
namespace {

namespace key = platform::key;

struct ExtendedKey {
  SDL_Scancode scancode;
  NamedKey key;
};

constexpr ExtendedKey kExtendedKeys[] = {
    {SDL_SCANCODE_UP, NamedKey::kUp},         {SDL_SCANCODE_DOWN, NamedKey::kDown},
    {SDL_SCANCODE_LEFT, NamedKey::kLeft},     {SDL_SCANCODE_RIGHT, NamedKey::kRight},
    {SDL_SCANCODE_HOME, NamedKey::kHome},     {SDL_SCANCODE_END, NamedKey::kEnd},
    {SDL_SCANCODE_PAGEUP, NamedKey::kPageUp}, {SDL_SCANCODE_PAGEDOWN, NamedKey::kPageDown},
    {SDL_SCANCODE_INSERT, NamedKey::kInsert}, {SDL_SCANCODE_DELETE, NamedKey::kDelete},
    {SDL_SCANCODE_RETURN, NamedKey::kEnter},  {SDL_SCANCODE_KP_ENTER, NamedKey::kEnter},
    {SDL_SCANCODE_ESCAPE, NamedKey::kEscape}, {SDL_SCANCODE_BACKSPACE, NamedKey::kBackspace},
    {SDL_SCANCODE_TAB, NamedKey::kTab},
};

// The keypad without Num Lock: the cursor keys.
constexpr ExtendedKey kKeypadKeys[] = {
    {SDL_SCANCODE_KP_8, NamedKey::kUp},       {SDL_SCANCODE_KP_2, NamedKey::kDown},
    {SDL_SCANCODE_KP_4, NamedKey::kLeft},     {SDL_SCANCODE_KP_6, NamedKey::kRight},
    {SDL_SCANCODE_KP_7, NamedKey::kHome},     {SDL_SCANCODE_KP_1, NamedKey::kEnd},
    {SDL_SCANCODE_KP_9, NamedKey::kPageUp},   {SDL_SCANCODE_KP_3, NamedKey::kPageDown},
    {SDL_SCANCODE_KP_0, NamedKey::kInsert},   {SDL_SCANCODE_KP_PERIOD, NamedKey::kDelete},
};

// The keypad with Num Lock, and its operators either way.
struct KeypadCharacter {
  SDL_Scancode scancode;
  char character;
};
constexpr KeypadCharacter kKeypadCharacters[] = {
    {SDL_SCANCODE_KP_0, '0'}, {SDL_SCANCODE_KP_1, '1'}, {SDL_SCANCODE_KP_2, '2'}, {SDL_SCANCODE_KP_3, '3'},
    {SDL_SCANCODE_KP_4, '4'}, {SDL_SCANCODE_KP_5, '5'}, {SDL_SCANCODE_KP_6, '6'}, {SDL_SCANCODE_KP_7, '7'},
    {SDL_SCANCODE_KP_8, '8'}, {SDL_SCANCODE_KP_9, '9'}, {SDL_SCANCODE_KP_PERIOD, '.'},
};
constexpr KeypadCharacter kKeypadOperators[] = {
    {SDL_SCANCODE_KP_PLUS, '+'}, {SDL_SCANCODE_KP_MINUS, '-'}, {SDL_SCANCODE_KP_MULTIPLY, '*'},
    {SDL_SCANCODE_KP_DIVIDE, '/'},
};

// The printing keys of a US layout, by the key's place rather than by what the host's layout
// prints on it: the PC's BIOS knows only the US keyboard.
struct PrintingKey {
  SDL_Scancode scancode;
  char plain;
  char shifted;
};
constexpr PrintingKey kPunctuation[] = {
    {SDL_SCANCODE_1, '1', '!'},           {SDL_SCANCODE_2, '2', '@'},
    {SDL_SCANCODE_3, '3', '#'},           {SDL_SCANCODE_4, '4', '$'},
    {SDL_SCANCODE_5, '5', '%'},           {SDL_SCANCODE_6, '6', '^'},
    {SDL_SCANCODE_7, '7', '&'},           {SDL_SCANCODE_8, '8', '*'},
    {SDL_SCANCODE_9, '9', '('},           {SDL_SCANCODE_0, '0', ')'},
    {SDL_SCANCODE_MINUS, '-', '_'},       {SDL_SCANCODE_EQUALS, '=', '+'},
    {SDL_SCANCODE_LEFTBRACKET, '[', '{'}, {SDL_SCANCODE_RIGHTBRACKET, ']', '}'},
    {SDL_SCANCODE_BACKSLASH, '\\', '|'},  {SDL_SCANCODE_SEMICOLON, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, '\'', '"'}, {SDL_SCANCODE_GRAVE, '`', '~'},
    {SDL_SCANCODE_COMMA, ',', '<'},       {SDL_SCANCODE_PERIOD, '.', '>'},
    {SDL_SCANCODE_SLASH, '/', '?'},       {SDL_SCANCODE_SPACE, ' ', ' '},
};

constexpr char kControlMask = 0x1F;

std::optional<u16> Find(const auto& table, SDL_Scancode scancode) {
  for (const auto& k : table)
    if (k.scancode == scancode) return BiosCode(k.key);
  return std::nullopt;
}

std::optional<char> FindCharacter(const auto& table, SDL_Scancode scancode) {
  for (const auto& k : table)
    if (k.scancode == scancode) return k.character;
  return std::nullopt;
}

std::optional<u16> FunctionKey(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
    return BiosCode(FKey(scancode - SDL_SCANCODE_F1 + 1));
  return std::nullopt;
}

std::optional<char> PrintingCharacter(const SDL_Keysym& k) {
  const bool shift = (k.mod & KMOD_SHIFT) != 0;
  if (k.scancode >= SDL_SCANCODE_A && k.scancode <= SDL_SCANCODE_Z) {
    const bool capital = shift != ((k.mod & KMOD_CAPS) != 0);
    return static_cast<char>((capital ? 'A' : 'a') + (k.scancode - SDL_SCANCODE_A));
  }
  for (const PrintingKey& p : kPunctuation)
    if (p.scancode == k.scancode) return shift ? p.shifted : p.plain;
  return std::nullopt;
}

std::optional<u16> KeypadKey(const SDL_Keysym& k) {
  if (const auto c = FindCharacter(kKeypadOperators, k.scancode)) return key::ForCharacter(static_cast<u8>(*c));
  const bool num_lock = (k.mod & KMOD_NUM) != 0;
  if (num_lock) {
    if (const auto c = FindCharacter(kKeypadCharacters, k.scancode)) return key::ForCharacter(static_cast<u8>(*c));
    return std::nullopt;
  }
  return Find(kKeypadKeys, k.scancode);
}

}  // namespace

std::optional<u16> BiosKeyFor(const SDL_Keysym& k) {
  if (k.mod & KMOD_ALT) return std::nullopt;
  if (k.scancode == SDL_SCANCODE_PAUSE && (k.mod & KMOD_CTRL)) return key::kCtrlBreak;
  if (const auto code = Find(kExtendedKeys, k.scancode)) return code;
  if (const auto code = FunctionKey(k.scancode)) return code;
  if (const auto code = KeypadKey(k)) return code;
  const std::optional<char> c = PrintingCharacter(k);
  if (!c) return std::nullopt;
  if ((k.mod & KMOD_CTRL) && ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')))
    return key::ForCharacter(static_cast<u8>(*c & kControlMask));
  return key::ForCharacter(static_cast<u8>(*c));
}

std::vector<u16> WheelKeys(int sideways, int up, bool shift) {
  if (shift && sideways == 0) {  // a turn away from the user goes left
    sideways = -up;
    up = 0;
  }
  std::vector<u16> keys;
  auto type = [&](int notches, u16 positive, u16 negative) {
    for (int i = 0; i < std::min(std::abs(notches), kMostWheelKeys) && keys.size() < kMostWheelKeys; ++i)
      keys.push_back(notches > 0 ? positive : negative);
  };
  type(up, platform::key::kUp, platform::key::kDown);
  type(sideways, platform::key::kRight, platform::key::kLeft);
  return keys;
}

}  // namespace orv::host
