#pragma once
// SDL's key events as the BIOS keyboard buffer receives them, on a US layout.
#include <SDL.h>

#include <optional>

#include "platform/types.h"

namespace orv::host {

// The BIOS key code of a key press; nothing for keys the PC would not type (modifiers alone,
// Alt combinations).
std::optional<u16> BiosKeyFor(const SDL_Keysym& key);

}  // namespace orv::host
