#pragma once
// The emulated PC's free memory: one block, the WorkArea, starting on a paragraph boundary.
// The machine maps it at paragraph 0, so paragraph addresses are paragraphs from its start.
#include "platform/types.h"

namespace orv::platform {

inline constexpr u16 kDefaultWorkParagraphs = 65535;
// The smallest WorkArea that loads a picture: its InputBuffer (from 1F60h) must take a header with
// an empty comment, a palette and one position record (71 bytes) and the first byte of pixels.
inline constexpr u16 kMinimumWorkParagraphs = 507;

class Memory {
 public:
  explicit Memory(u16 paragraphs);
  ~Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  u16 Segment() const { return 0; }
  u16 Paragraphs() const { return paragraphs_; }
  u32 Bytes() const { return static_cast<u32>(paragraphs_) * 16; }
  u8* Data() { return data_; }
  const u8* Data() const { return data_; }
  // The byte at a paragraph address and offset; callers keep it inside the block.
  u8* At(u16 segment, u32 offset) { return data_ + static_cast<u32>(segment) * 16 + offset; }

 private:
  u16 paragraphs_;
  u8* data_;
  void* mapping_ = nullptr;  // the guarded build maps the block between inaccessible pages
  std::size_t mapping_bytes_ = 0;
};

}  // namespace orv::platform
