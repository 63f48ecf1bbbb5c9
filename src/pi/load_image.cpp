#include <algorithm>
#include <cstring>

#include "pi/header.h"
#include "pi/load_end.h"
#include "pi/work_area.h"

namespace orv::pi {

i16 LoadImage(Machine& pc, std::string_view file_name, u16 work_area, u16 work_paragraphs, i16 x, i16 y,
              u16 brightness, u16 flags) {
  Loaded = {true, pc.Id(), work_area, work_paragraphs,
            static_cast<u16>(work_area + layout::kPlaneCopyParagraphs)};
  // Too small for its InputBuffer: refused before a byte of it is written.
  if (u32{work_paragraphs} * 16 <= layout::kInputBuffer) return result::kOutsideLimits;

  const WorkArea wa(pc, work_area, work_paragraphs);
  // The name's place in the WorkArea, as far as it fits; the open takes the name whole, so that
  // a longer path is never cut into another file's name.
  const std::size_t length = std::min<std::size_t>(file_name.size(), layout::kFileNameMax);
  std::memcpy(wa.At(layout::kFileName), file_name.data(), length);
  wa.SetByte(static_cast<u16>(layout::kFileName + length), 0);
  try {
    return ReadHeaderAndDecode(pc, wa, file_name, x, y, brightness, flags);
  } catch (const LoadAbandoned& end) {
    return end.result;
  }
}

}  // namespace orv::pi
