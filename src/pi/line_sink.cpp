#include "pi/line_sink.h"

namespace orv::pi {
namespace {

void FlushToSink(Machine& pc, const WorkArea& wa) { DecoderOf(pc).sink->Flush(pc, wa); }

}  // namespace

FlushFunction LineOutputOf(Machine& pc) {
  const DecoderState& state = DecoderOf(pc);
  return state.sink ? &FlushToSink : state.screen->flush_lines;
}

}  // namespace orv::pi
