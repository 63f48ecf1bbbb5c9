#pragma once
// Where decoded lines leave the decoder: the screen's line output (FlushLines), or a sink that
// takes the picture's rows somewhere else (a converter). The choice is made once per load, when
// the pixel decoder starts, so that the decoding loop calls one function and tests nothing.
#include "pi/input_buffer.h"

namespace orv::pi {

using FlushFunction = void (*)(Machine& pc, const WorkArea& wa);

// The screen's side of a load, which the viewer hands in from its display: the line output for
// every four lines, and at the header, as the load flags ask, the palette and the display start.
// The decoder knows nothing more of the screen.
struct ScreenOutput {
  FlushFunction flush_lines;
  void (*set_palette)(Machine& pc);
  void (*reset_display_start)(Machine& pc, u16 aspect);
};

class LineSink {
 public:
  virtual ~LineSink() = default;
  // After the header step, before the first pixel. A sink may make the ring shorter (RingEnd and
  // RingStep; the history stays two lines before RingRestart), to see the read position at
  // the end of each line; it stays within the six lines of the LineRing.
  virtual void Start(Machine& pc, const WorkArea& wa, const InputBuffer& in) = 0;
  // The ring is full from RingRestart to RingEnd. As FlushLines: returns with the two lines of
  // history copied back, or, after the picture's last line, closes the file and abandons the
  // load with result 0 (AbandonLoad jumps back past this frame: nothing in it may need a
  // destructor then, see load_end.h).
  virtual void Flush(Machine& pc, const WorkArea& wa) = 0;
};

// The line output of the load that is starting on this machine.
FlushFunction LineOutputOf(Machine& pc);

}  // namespace orv::pi
