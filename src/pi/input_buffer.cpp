/*
 * Refills the input buffer from memory or the DOS file; either way the read position and limits
 * are reset together, so the bit reader never needs to know the source.
 */
#include "pi/input_buffer.h"

#include <algorithm>
#include <cstring>

#include "pi/load_end.h"

namespace orv::pi {
namespace {

void Delivered(InputBuffer& in, u32 bytes) {
  in.pos = layout::kInputBuffer;
  in.data_end = layout::kInputBuffer + bytes;
  // With `end` at 65,536 a full fill gives 65,535: taking the last byte refills the buffer, so it
  // must not be preloaded.
  in.preload_limit = in.data_end < in.end ? in.data_end : in.end - 1;
}

u32 ReadFromMemory(MemoryInput& memory, u8* into, u16 count) {
  const std::size_t n = std::min<std::size_t>(count, memory.size - memory.taken);
  // An empty picture may have null `data`, which memcpy must not get even for zero bytes.
  if (n != 0) std::memcpy(into, memory.data + memory.taken, n);
  memory.taken += n;
  return static_cast<u32>(n);
}

}  // namespace

void FillInput(InputBuffer& in) {
  const WorkArea& wa = *in.wa;
  if (in.memory) {
    Delivered(in, ReadFromMemory(*in.memory, in.base + layout::kInputBuffer, wa.Word(param::kInputSize)));
    return;
  }
  const auto read = in.pc->dos.Read(wa.Word(param::kFileHandle), in.base + layout::kInputBuffer,
                                    wa.Word(param::kInputSize));
  if (!read.ok()) {
    CloseImageFile(*in.pc, wa);
    // Does not return, so the file must be closed first.
    AbandonLoad(*in.pc, static_cast<i16>(read.error));
  }
  Delivered(in, read.value);
}

void CloseImageFile(Machine& pc, const WorkArea& wa) { pc.dos.Close(wa.Word(param::kFileHandle)); }

void CloseInput(const InputBuffer& in) {
  // A memory load's FileHandle is 0, a handle it never opened.
  if (!in.memory) CloseImageFile(*in.pc, *in.wa);
}

}  // namespace orv::pi
