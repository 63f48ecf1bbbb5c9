#pragma once
// Moving the display over an image bigger than the screen, and the column refresh.
#include "platform/machine.h"

namespace orv::display {

void SetDisplayStart(platform::Machine& pc, i16 column, i16 row);
void ResetDisplayStart(platform::Machine& pc, u16 aspect);
// Copies image column `column` of the image lines row, row + 1, ... from the last load's
// PlaneCopy to video memory at video_offset, video_offset + 80, ...
void RedrawColumn(platform::Machine& pc, u16 column, u16 row, u16 video_offset);
// The same for the two byte columns first_byte and first_byte + 1 of the image's byte grid, for
// a 16-pixel screen column that does not start on an image column (an image whose grid begins
// on an odd video byte). Byte columns outside the grid are drawn as colour 0.
void RedrawByteColumns(platform::Machine& pc, i32 first_byte, u16 row, u16 video_offset);
// What RedrawByteColumns leaves for the pairs first_byte + 2i at video_offset + 2i, i = 0 to
// pairs - 1, one after the other: the planes and the registers, byte for byte. Each byte goes
// once, as the last of those calls would leave it, and each line's bytes as one run.
void RedrawByteColumnSpan(platform::Machine& pc, i32 first_byte, u32 pairs, u16 row, u16 video_offset);
// Video-memory lines 0 to 799 of all four planes to 0.
void ClearScreen(platform::Machine& pc);

}  // namespace orv::display
