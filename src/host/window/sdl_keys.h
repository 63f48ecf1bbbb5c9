#pragma once
// SDL's key events as the BIOS keyboard buffer receives them, on a US layout.
#include <SDL.h>

#include <optional>
#include <vector>

#include "platform/types.h"

namespace orv::host {

// The BIOS key code of a key press, from the key table; nothing for keys the PC would not type
// (a shift key alone, Ctrl+1).
std::optional<u16> BiosKeyFor(const SDL_Keysym& key);

// A mouse wheel's turn as arrow keys, one a notch: up and down, or with Shift left and right
// (as image viewers scroll sideways); a sideways wheel left and right. A turn of more notches
// than a screen's scrolling needs in one event types no more than kMostWheelKeys.
inline constexpr int kMostWheelKeys = 16;
std::vector<u16> WheelKeys(int sideways, int up, bool shift);

}  // namespace orv::host
