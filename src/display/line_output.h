#pragma once
// The line output: four decoded lines of the LineRing into video memory and the PlaneCopy, the
// scrolling while an image loads, and the end of a load after its last line.
#include "pi/line_sink.h"
#include "pi/work_area.h"

namespace orv::display {

// A screen line is 80 bytes; line 480 begins at 38,400, the first byte below the screen.
inline constexpr u16 kScreenEndOffset = 38400;

// Called by the pixel decoder when its write position reaches RingEnd. Returns with the ring
// ready for the next four lines (the decoder goes on at RingRestart), or, after the image's last
// line, closes the file and abandons the load with result 0.
void FlushLines(platform::Machine& pc, const pi::WorkArea& wa);

// What the viewer hands a load that shows its picture: FlushLines, SetPalette and
// ResetDisplayStart.
extern const pi::ScreenOutput kScreenOutput;

// The CRTC start address, with interrupts off around its four byte writes.
void WriteDisplayStart(platform::Machine& pc, u16 offset);

// The map-mask word for port 3C4h that enables the planes in `planes`.
inline u16 MapMaskWord(unsigned planes) { return static_cast<u16>(planes << 8 | platform::reg::kSeqMapMask); }

}  // namespace orv::display
