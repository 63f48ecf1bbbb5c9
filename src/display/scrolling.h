#pragma once
// Moving the display over an image bigger than the screen, and the column refresh.
#include "platform/machine.h"

namespace orv::display {

void SetDisplayStart(platform::Machine& pc, i16 column, i16 row);
void ResetDisplayStart(platform::Machine& pc, u16 aspect);
// Copies image column `column` of the image lines row, row + 1, ... from the last load's
// PlaneCopy to video memory at video_offset, video_offset + 80, ...
void RedrawColumn(platform::Machine& pc, u16 column, u16 row, u16 video_offset);
// Video-memory lines 0 to 799 of all four planes to 0.
void ClearScreen(platform::Machine& pc);

}  // namespace orv::display
