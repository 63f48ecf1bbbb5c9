#include "pi/work_area.h"

namespace orv::pi {

DecoderState& DecoderOf(Machine& pc) {
  if (!pc.module_state) pc.module_state = std::make_unique<DecoderState>();
  return static_cast<DecoderState&>(*pc.module_state);
}

std::optional<WorkArea> LoadedWorkAreaOf(Machine& pc) {
  if (!pc.module_state) return std::nullopt;
  const DecoderState& loaded = DecoderOf(pc);
  // A WorkArea too small for its InputBuffer was refused before anything was written into it,
  // so it holds no palette and no ParamBlock to find.
  if (!loaded.set) return std::nullopt;
  if (static_cast<u32>(loaded.LoadedWorkParagraphs) * 16 <= layout::kInputBuffer) return std::nullopt;
  return WorkArea(pc, loaded.LoadedWorkArea, loaded.LoadedWorkParagraphs);
}

}  // namespace orv::pi
