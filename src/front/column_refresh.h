#pragma once
// The column that a sideways step of the view brings onto the screen, drawn from the PlaneCopy.
#include "front/scroll_window.h"

namespace orv::front {

// Draws display column k (16 pixels: the video bytes 2k and 2k + 1 counted from the start of
// the video-memory line `row`) from the image's PlaneCopy, for every image line that the
// screen shows from display row `row` on.
void RefreshColumn(platform::Machine& pc, const ScrollWindow& window, i16 k, i16 row);

// The view's first pass over a wide image at display row `row`: the display start moved one
// column at a time from column 1 to ScrollLimitX, each step drawing the column that comes into
// view. Video memory, the display start and the registers end as those steps leave them, but
// no column is drawn that a later step would draw over, and the display start is written once.
void PassToRightEdge(platform::Machine& pc, const ScrollWindow& window, i16 row);

}  // namespace orv::front
