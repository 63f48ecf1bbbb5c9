#include "pi/line_sink.h"

#include <algorithm>

#include "pi/row_sink.h"

namespace orv::pi {
namespace {

void FlushToSink(Machine& pc, const WorkArea& wa) { DecoderOf(pc).sink->Flush(pc, wa); }

// Before the screen takes its four lines: while the read position is within the file here, every
// line of the flush was decoded from the file's bytes; once it is not, where in the flush the
// file ran out cannot be told, and none of them counts. The last flush of a picture whose
// height is no multiple of four has decoded lines past the picture's end, which take bytes a
// whole file does not have: its lines count when the flush before it was within the file.
void CountScreenLines(DecoderState& state) {
  ScreenLines& lines = state.screen_lines;
  const bool was_beyond = lines.beyond;
  lines.beyond = lines.beyond || BytesPastEnd(*state.input) > kAllowedZeroBytes;
  const int flushed = std::min(layout::kLinesPerFlush, lines.height - lines.done);
  lines.done += flushed;
  const bool past_the_picture = flushed < layout::kLinesPerFlush;
  if (past_the_picture ? !was_beyond : !lines.beyond) lines.whole = lines.done;
}

void FlushToScreen(Machine& pc, const WorkArea& wa) {
  DecoderState& state = DecoderOf(pc);
  CountScreenLines(state);
  state.screen->flush_lines(pc, wa);
}

}  // namespace

FlushFunction LineOutputOf(Machine& pc) {
  const DecoderState& state = DecoderOf(pc);
  return state.sink ? &FlushToSink : &FlushToScreen;
}

}  // namespace orv::pi
