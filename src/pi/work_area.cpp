#include "pi/work_area.h"

namespace orv::pi {

LoadedImageState Loaded;

std::optional<WorkArea> LoadedWorkAreaOf(Machine& pc) {
  // A WorkArea too small for its InputBuffer was refused before anything was written into it,
  // so it holds no palette and no ParamBlock to find.
  if (!Loaded.set || Loaded.machine_id != pc.Id()) return std::nullopt;
  if (static_cast<u32>(Loaded.LoadedWorkParagraphs) * 16 <= layout::kInputBuffer) return std::nullopt;
  return WorkArea(pc, Loaded.LoadedWorkArea, Loaded.LoadedWorkParagraphs);
}

}  // namespace orv::pi
