/*
 * Sorts a typed key into delivery, quitting or interruption, the first matching test deciding.
 */
#include "host/keys/quit_keys.h"

#include "platform/keyboard.h"

namespace orv::host {
namespace {

constexpr u8 kEscape = 0x1B;
constexpr u8 kCtrlC = 0x03;

u8 Character(u16 code) { return static_cast<u8>(code & 0xFF); }

}  // namespace

TypedKeyAction ActionForTypedKey(u16 bios_code, bool at_line_input, bool dos_keys) {
  if (dos_keys) return TypedKeyAction::kDeliver;
  const u8 c = Character(bios_code);
  // Comes before the line-input test so that Ctrl+C still interrupts there; 2E03h, for one, has
  // low byte 03h.
  if (bios_code == platform::key::kCtrlBreak || c == kCtrlC) return TypedKeyAction::kInterrupt;
  if (at_line_input) return TypedKeyAction::kDeliver;
  if (c == 'q' || c == 'Q' || c == kEscape) return TypedKeyAction::kQuit;
  return TypedKeyAction::kDeliver;
}

}  // namespace orv::host
