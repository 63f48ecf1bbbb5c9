// SDL's key presses as the BIOS buffer receives them.
#ifdef ORV_HAVE_WINDOW
#include "host/window/sdl_keys.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace orv::host {
namespace {

namespace key = platform::key;

// An empty code means that the press puts nothing in the BIOS buffer, which is different from a
// key whose character byte is 0.
struct KeyCase {
  SDL_Scancode scancode;
  Uint16 mod;
  std::optional<u16> code;
};

class SdlKeyPress : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SdlKeyPress, BecomesTheBiosKeyCode) {
  // Only the scancode and the modifiers are filled in; the rest, SDL's own key symbol included,
  // stays zero, so the expected code must come from those two alone.
  SDL_Keysym k{};
  k.scancode = GetParam().scancode;
  k.mod = GetParam().mod;
  EXPECT_EQ(BiosKeyFor(k), GetParam().code);
}

// A code holds the scan code in its high byte and the character in its low byte: D is 0x20 with
// 'd' (0x64), and Shift or Caps Lock makes the low byte 'D' (0x44). Ctrl+C carries 0x03, and Alt+B
// carries 0. Keypad 2 is the down arrow until Num Lock makes it the digit, 0x5032. A modifier
// pressed by itself gives no code.
INSTANTIATE_TEST_SUITE_P(
    Keys, SdlKeyPress,
    ::testing::Values(KeyCase{SDL_SCANCODE_UP, KMOD_NONE, key::kUp}, KeyCase{SDL_SCANCODE_RIGHT, KMOD_NONE, key::kRight},
                      KeyCase{SDL_SCANCODE_KP_2, KMOD_NONE, key::kDown}, KeyCase{SDL_SCANCODE_KP_2, KMOD_NUM, 0x5032},
                      KeyCase{SDL_SCANCODE_F1, KMOD_NONE, 0x3B00}, KeyCase{SDL_SCANCODE_F12, KMOD_NONE, key::kF12},
                      KeyCase{SDL_SCANCODE_RETURN, KMOD_NONE, key::kEnter},
                      KeyCase{SDL_SCANCODE_KP_ENTER, KMOD_NONE, key::kEnter},
                      KeyCase{SDL_SCANCODE_ESCAPE, KMOD_NONE, key::kEscape},
                      KeyCase{SDL_SCANCODE_BACKSPACE, KMOD_NONE, key::kBackspace},
                      KeyCase{SDL_SCANCODE_D, KMOD_NONE, 0x2064}, KeyCase{SDL_SCANCODE_D, KMOD_LSHIFT, 0x2044},
                      KeyCase{SDL_SCANCODE_D, KMOD_CAPS, 0x2044}, KeyCase{SDL_SCANCODE_C, KMOD_LCTRL, 0x2E03},
                      KeyCase{SDL_SCANCODE_1, KMOD_RSHIFT, 0x0221}, KeyCase{SDL_SCANCODE_BACKSLASH, KMOD_NONE, 0x2B5C},
                      KeyCase{SDL_SCANCODE_SEMICOLON, KMOD_SHIFT, 0x273A},
                      KeyCase{SDL_SCANCODE_B, KMOD_LALT, 0x3000},
                      // As the PC/AT BIOS gives them: Ctrl+1 nothing, Ctrl+2 NUL.
                      KeyCase{SDL_SCANCODE_1, KMOD_LCTRL, std::nullopt}, KeyCase{SDL_SCANCODE_2, KMOD_LCTRL, 0x0300},
                      KeyCase{SDL_SCANCODE_TAB, KMOD_LSHIFT, 0x0F00}, KeyCase{SDL_SCANCODE_F11, KMOD_LSHIFT, 0x8700},
                      KeyCase{SDL_SCANCODE_RIGHT, KMOD_LCTRL, 0x7400}, KeyCase{SDL_SCANCODE_KP_PLUS, KMOD_NONE, 0x4E2B},
                      KeyCase{SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, std::nullopt}));

// Positive up is a turn away from the user and positive sideways a turn to the right; the size is
// the number of notches.
struct WheelCase {
  int sideways, up;
  bool shift;
  std::vector<u16> keys;
};

// Shift turns an upright movement sideways, up becoming left and down becoming right, but leaves a
// movement that is already sideways as it is. The number of keys follows the number of notches up
// to kMostWheelKeys, so a turn of -1000 cannot flood the key buffer.
TEST(SdlWheel, TurnsAreArrowKeysOneANotch) {
  const WheelCase cases[] = {
      {.sideways = 0, .up = 1, .shift = false, .keys = {key::kUp}},
      {.sideways = 0, .up = -2, .shift = false, .keys = {key::kDown, key::kDown}},
      {.sideways = 0, .up = 1, .shift = true, .keys = {key::kLeft}},
      {.sideways = 0, .up = -1, .shift = true, .keys = {key::kRight}},
      {.sideways = 1, .up = 0, .shift = false, .keys = {key::kRight}},
      {.sideways = -1, .up = 0, .shift = true, .keys = {key::kLeft}},
      {.sideways = 0, .up = 0, .shift = false, .keys = {}},
      {.sideways = 0, .up = -1000, .shift = false, .keys = std::vector<u16>(kMostWheelKeys, key::kDown)},
  };
  for (const WheelCase& c : cases) EXPECT_EQ(WheelKeys(c.sideways, c.up, c.shift), c.keys) << c.sideways << "," << c.up;
}

}  // namespace
}  // namespace orv::host
#endif
