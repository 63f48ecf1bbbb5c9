/*
 * Each fill overwrites the buffer from its start; a failed read closes the file first, because
 * AbandonLoad never returns.
 */
#include "pi/input_buffer.h"

#include "pi/load_end.h"

namespace orv::pi {

void FillInput(InputBuffer& in) {
  const WorkArea& wa = *in.wa;
  const auto read = in.pc->dos.Read(wa.Word(param::kFileHandle), in.base + layout::kInputBuffer,
                                    wa.Word(param::kInputSize));
  if (!read.ok()) {
    CloseImageFile(*in.pc, wa);
    AbandonLoad(*in.pc, static_cast<i16>(read.error));
  }
  in.pos = layout::kInputBuffer;
  in.data_end = layout::kInputBuffer + read.value;
  // A full buffer holds back its last byte, whose taking triggers the refill; a short one never
  // reaches end while preloading.
  in.preload_limit = in.data_end < in.end ? in.data_end : in.end - 1;
}

void CloseImageFile(Machine& pc, const WorkArea& wa) { pc.dos.Close(wa.Word(param::kFileHandle)); }

}  // namespace orv::pi
