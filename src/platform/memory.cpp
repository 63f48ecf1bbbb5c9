#include "platform/memory.h"

#include <cstdlib>
#include <new>

#ifdef ORV_GUARDED_MEMORY
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace orv::platform {

#ifdef ORV_GUARDED_MEMORY
// The block ends exactly at an inaccessible page, so that any access past its end faults at
// once. Its start lies right after the other guard page only when its size is a whole number of
// pages; otherwise the bytes between that page and the start are slack, still mapped: the end is
// the side that the decoder's offsets run to. The sanitizer is told that the slack is out of
// bounds, so an access before the start is reported too.
Memory::Memory(u16 paragraphs) : paragraphs_(paragraphs) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = Bytes();
  const std::size_t body = (bytes + page - 1) / page * page;
  mapping_bytes_ = body + 2 * page;
  mapping_ = mmap(nullptr, mapping_bytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) throw std::bad_alloc();
  u8* base = static_cast<u8*>(mapping_) + page;
  if (body && mprotect(base, body, PROT_READ | PROT_WRITE) != 0) {
    munmap(mapping_, mapping_bytes_);
    throw std::bad_alloc();
  }
  data_ = base + (body - bytes);
  ASAN_POISON_MEMORY_REGION(base, body - bytes);
}
Memory::~Memory() {
  // The next mapping at this address must not inherit the slack's poison.
  ASAN_UNPOISON_MEMORY_REGION(mapping_, mapping_bytes_);
  munmap(mapping_, mapping_bytes_);
}
#else
Memory::Memory(u16 paragraphs)
    : paragraphs_(paragraphs), data_(static_cast<u8*>(std::calloc(Bytes() ? Bytes() : 16, 1))) {
  if (!data_) throw std::bad_alloc();
}
Memory::~Memory() { std::free(data_); }
#endif

}  // namespace orv::platform
