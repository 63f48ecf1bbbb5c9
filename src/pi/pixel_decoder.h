#pragma once
// The pixel stream of a 16-colour Pi file into the LineRing, four lines at a time.
#include "pi/input_buffer.h"

namespace orv::pi {

// Runs from the read position the header step left until the load is abandoned: by the line
// output after the image's last line, or by a failed read. Never returns.
[[noreturn]] void DecodePixels(Machine& pc, const WorkArea& wa, InputBuffer& in);

}  // namespace orv::pi
