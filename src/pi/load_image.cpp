#include <algorithm>
#include <cstring>

#include "pi/header.h"
#include "pi/input_buffer.h"
#include "pi/line_sink.h"
#include "pi/load_end.h"
#include "pi/work_area.h"

namespace orv::pi {
namespace {

// The module state at the start of a load; a refused WorkArea is remembered too, so that the
// display finds nothing of an earlier load.
void Remember(Machine& pc, u16 work_area, u16 work_paragraphs, LineSink* sink, const ScreenOutput* screen) {
  DecoderState& state = DecoderOf(pc);
  state.set = true;
  state.LoadedWorkArea = work_area;
  state.LoadedWorkParagraphs = work_paragraphs;
  state.PlaneCopyBase = static_cast<u16>(work_area + layout::kPlaneCopyParagraphs);
  state.sink = sink;
  state.screen = screen;
  state.header = {};
  state.input = nullptr;
  state.screen_lines = {};
}

bool TooSmall(u16 work_paragraphs) { return u32{work_paragraphs} * 16 <= layout::kInputBuffer; }

// The sink serves one load: whatever ends it, the next load goes to the screen again.
class SinkForOneLoad {
 public:
  explicit SinkForOneLoad(Machine& pc) : pc_(pc) {}
  ~SinkForOneLoad() { DecoderOf(pc_).sink = nullptr; }
  SinkForOneLoad(const SinkForOneLoad&) = delete;
  SinkForOneLoad& operator=(const SinkForOneLoad&) = delete;

 private:
  Machine& pc_;
};

// The load in progress on this machine for as long as it runs, however it ends.
class RunningLoad {
 public:
  RunningLoad(Machine& pc, LoadStart& start) : state_(DecoderOf(pc)), outer_(state_.running) { state_.running = &start; }
  ~RunningLoad() { state_.running = outer_; }
  RunningLoad(const RunningLoad&) = delete;
  RunningLoad& operator=(const RunningLoad&) = delete;

 private:
  DecoderState& state_;
  LoadStart* outer_;
};

// Runs one load: what `decode` returns, or the result that AbandonLoad jumps back with. Nothing
// here changes after the setjmp, so nothing is lost by the jump.
template <class Decode>
i16 RunLoad(Machine& pc, Decode decode) {
  LoadStart start;
  const RunningLoad running(pc, start);
  // setjmp stands alone in its test, the one place the language lets its value be used.
  if (setjmp(start.at) != 0) return start.result;
  return decode();
}

}  // namespace

void AbandonLoad(Machine& pc, i16 result) {
  LoadStart& start = *DecoderOf(pc).running;
  start.result = result;
  std::longjmp(start.at, 1);
}

i16 LoadImage(Machine& pc, const ScreenOutput& screen, std::string_view file_name, u16 work_area, u16 work_paragraphs, i16 x, i16 y,
              u16 brightness, u16 flags) {
  Remember(pc, work_area, work_paragraphs, nullptr, &screen);
  // Too small for its InputBuffer: refused before a byte of it is written.
  if (TooSmall(work_paragraphs)) return result::kOutsideLimits;

  const WorkArea wa(pc, work_area, work_paragraphs);
  // The name's place in the WorkArea, as far as it fits; the open takes the name whole, so that
  // a longer path is never cut into another file's name.
  const std::size_t length = std::min<std::size_t>(file_name.size(), layout::kFileNameMax);
  std::memcpy(wa.At(layout::kFileName), file_name.data(), length);
  wa.SetByte(static_cast<u16>(layout::kFileName + length), 0);
  return RunLoad(pc, [&] { return ReadHeaderAndDecode(pc, wa, file_name, x, y, brightness, flags); });
}

i16 LoadImageInto(Machine& pc, LineSink& sink, u16 handle, u16 work_area, u16 work_paragraphs, u16 flags) {
  const SinkForOneLoad one_load(pc);
  Remember(pc, work_area, work_paragraphs, &sink, nullptr);
  if (TooSmall(work_paragraphs)) {
    pc.dos.Close(handle);
    return result::kOutsideLimits;
  }
  const WorkArea wa(pc, work_area, work_paragraphs);
  wa.SetByte(layout::kFileName, 0);
  return RunLoad(pc, [&] { return DecodeOpenFile(pc, wa, handle, 0, 0, kFullBrightness, flags); });
}

i16 LoadImageFrom(Machine& pc, LineSink& sink, MemoryInput& input, u16 work_area, u16 work_paragraphs, u16 flags) {
  const SinkForOneLoad one_load(pc);
  Remember(pc, work_area, work_paragraphs, &sink, nullptr);
  if (TooSmall(work_paragraphs)) return result::kOutsideLimits;
  const WorkArea wa(pc, work_area, work_paragraphs);
  wa.SetByte(layout::kFileName, 0);
  return RunLoad(pc, [&] { return DecodeMemory(pc, wa, input, flags); });
}

}  // namespace orv::pi
