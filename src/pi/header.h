#pragma once
// The set-up of a load and the Pi header: from the open to the start of the pixel decoder.
#include "pi/work_area.h"

namespace orv::pi {

// Steps 1 to 21 of a load. Returns its result when the load ends here (a failed open, -31,
// -32, -33); otherwise runs the pixel decoder, which ends the load by abandoning it. The file
// is opened by its whole name: the WorkArea's copy holds 255 bytes, a path up to 4,095.
i16 ReadHeaderAndDecode(Machine& pc, const WorkArea& wa, std::string_view file_name, i16 x, i16 y, u16 brightness,
                        u16 flags);

// The same from step 2 on, for a file that is already open under `handle`.
i16 DecodeOpenFile(Machine& pc, const WorkArea& wa, u16 handle, i16 x, i16 y, u16 brightness, u16 flags);

// The same from step 2 on, for bytes in memory.
i16 DecodeMemory(Machine& pc, const WorkArea& wa, MemoryInput& input, u16 flags);

inline constexpr u16 kFullBrightness = 100;

}  // namespace orv::pi
