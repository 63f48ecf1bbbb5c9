#pragma once
// The keys that have a name rather than a character. Key scripts write them as <Name>, the
// window knows them by their scan codes and the terminal by its escape sequences; this one table
// gives each its BIOS key code, so that the three hosts type the same key the same way.
#include <optional>
#include <string_view>

#include "platform/types.h"

namespace orv::host {

enum class NamedKey : u8 {
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete,
  kEnter, kEscape, kTab, kSpace, kBackspace,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
};

u16 BiosCode(NamedKey key);
// The name as a key script writes it: "Up", "PgDn", "F12".
std::string_view NameOf(NamedKey key);
// The key of a script's name, in any case.
std::optional<NamedKey> KeyCalled(std::string_view name);
// F1 to F12.
NamedKey FKey(int n);

}  // namespace orv::host
