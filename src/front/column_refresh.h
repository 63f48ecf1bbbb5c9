#pragma once
// The column that a sideways step of the view brings onto the screen, drawn from the PlaneCopy.
#include "front/scroll_window.h"

namespace orv::front {

// Draws display column k (16 pixels: the video bytes 2k and 2k + 1 counted from the start of
// the video-memory line `row`) from the image's PlaneCopy, for every image line that the
// screen shows from display row `row` on.
void RefreshColumn(platform::Machine& pc, const ScrollWindow& window, i16 k, i16 row);

}  // namespace orv::front
