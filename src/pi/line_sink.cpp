/*
 * Chooses the load's flush function: an adapter to the sink's Flush if one is set, otherwise
 * display::FlushLines.
 */
#include "pi/line_sink.h"

#include "display/line_output.h"

namespace orv::pi {
namespace {

void FlushToSink(Machine& pc, const WorkArea& wa) { DecoderOf(pc).sink->Flush(pc, wa); }

}  // namespace

FlushFunction LineOutputOf(Machine& pc) { return DecoderOf(pc).sink ? &FlushToSink : &display::FlushLines; }

}  // namespace orv::pi
