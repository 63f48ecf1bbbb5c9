#pragma once
// The image's sixteen colours on the VGA, at a brightness in percent.
#include "platform/machine.h"

namespace orv::display {

// Programs palette registers and DAC from the palette and PaletteBrightness of the WorkArea
// being loaded or loaded last. Does nothing before the first load.
void SetPalette(platform::Machine& pc);

// Stores the brightness in the last image's ParamBlock and programs the colours again.
void SetBrightness(platform::Machine& pc, u8 brightness);

}  // namespace orv::display
