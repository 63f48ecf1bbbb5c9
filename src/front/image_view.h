#pragma once
// One file on the screen: its load, the wait for keys and what they do.
#include "front/settings.h"

namespace orv::front {

// The bytes that ReadKeyNoWait gives for the keys of the view. An arrow arrives as a 0 byte and
// then its scan code, which is the capital letter; the 0 counts as no key.
namespace view_key {
inline constexpr u8 kNone = 0x00;
inline constexpr u8 kUp = 0x48;     // 'H'
inline constexpr u8 kDown = 0x50;   // 'P'
inline constexpr u8 kLeft = 0x4B;   // 'K'
inline constexpr u8 kRight = 0x4D;  // 'M'
inline constexpr char kDocument = 'D';
inline constexpr char kLookBack = 'B';
inline constexpr char kCopy = 'C';
}  // namespace view_key

inline constexpr i16 kRowStep = 4;  // an up or down step, in lines

// Shows the image at `path` (cut to 255 bytes) and handles its keys; remembers it in
// PreviousImage when its view ends normally.
void ViewImage(Program& program, std::string_view path);

}  // namespace orv::front
