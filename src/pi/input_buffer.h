#pragma once
// The InputBuffer between 0x1F60 and InputEnd: its fills, the byte source of the BitReader and
// the close of the image file.
#include <cstddef>

#include "pi/work_area.h"

namespace orv::pi {

// A picture in the caller's memory, read as the DOS file would be: a fill takes up to
// InputSize bytes of what is left, and never fails.
struct MemoryInput {
  const u8* data = nullptr;
  std::size_t size = 0;
  std::size_t taken = 0;
};

// The read side of one load. Offsets are from the WorkArea's start; `end` is InputEnd as a
// 32-bit number, so 65,536 stays 65,536 where the 16-bit offset would wrap to 0.
struct InputBuffer {
  Machine* pc = nullptr;
  WorkArea* wa = nullptr;
  u8* base = nullptr;
  u32 pos = layout::kInputBuffer;   // the read position
  u32 end = layout::kInputBuffer;   // InputEnd
  u32 data_end = layout::kInputBuffer;  // one past the last byte the latest fill delivered
  // Bytes below this may be taken ahead of time without any side effect: the refill after the
  // buffer's last byte, and the zeros past the data, happen only when the byte is really taken.
  u32 preload_limit = layout::kInputBuffer;
  MemoryInput* memory = nullptr;  // null: the DOS file under FileHandle

  u32 Delivered() const { return data_end - layout::kInputBuffer; }
};

// Reads up to InputSize bytes of the file to 0x1F60 and puts the read position there. A failed
// read closes the file and abandons the load with its DOS error code.
void FillInput(InputBuffer& in);

// The byte at the read position; advances it and refills at once when it reaches InputEnd.
//
// The end of the data: once a read has delivered fewer bytes than asked, every byte taken beyond
// the last one delivered is 0, whatever the buffer still held there. Zero bits always make
// progress (position 0 with a length of 1, or a literal pair), so every load ends, on any bytes.
inline u8 NextByte(InputBuffer& in) {
  const u8 byte = in.pos < in.data_end ? in.base[in.pos] : u8{0};
  if (++in.pos == in.end) FillInput(in);
  return byte;
}

void CloseImageFile(Machine& pc, const WorkArea& wa);

// The input's end when the header step refuses the file: the DOS file closes, memory stays.
void CloseInput(const InputBuffer& in);

}  // namespace orv::pi
