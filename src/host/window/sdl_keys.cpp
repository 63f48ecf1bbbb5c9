#include "host/window/sdl_keys.h"

#include <algorithm>
#include <cstdlib>

#include "host/keys/key_table.h"
#include "platform/keyboard.h"

namespace orv::host {
namespace {

// SDL's scancodes are the USB HID usage IDs that the key table names keys by.
static_assert(SDL_SCANCODE_A == 4 && SDL_SCANCODE_RETURN == 40 && SDL_SCANCODE_F1 == 58 && SDL_SCANCODE_UP == 82 &&
              SDL_SCANCODE_KP_PERIOD == 99);

KeyState StateOf(Uint16 mod) {
  return {.shift = (mod & KMOD_SHIFT) != 0, .ctrl = (mod & KMOD_CTRL) != 0, .alt = (mod & KMOD_ALT) != 0,
          .caps_lock = (mod & KMOD_CAPS) != 0, .num_lock = (mod & KMOD_NUM) != 0};
}

}  // namespace

// By the key's place rather than by what the host's layout prints on it: the PC's BIOS knows
// only the US keyboard.
std::optional<u16> BiosKeyFor(const SDL_Keysym& k) {
  const PhysicalKey* key = KeyWithHidUsage(k.scancode);
  if (!key) return std::nullopt;
  return BiosCode(*key, StateOf(k.mod));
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
