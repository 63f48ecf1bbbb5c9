#include "platform/memory.h"

#include <cstdlib>
#include <new>

#ifdef ORV_GUARDED_MEMORY
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace orv::platform {

#ifdef ORV_GUARDED_MEMORY
// The block ends exactly at an inaccessible page and starts right after one, so that any access
// past either end faults at once.
Memory::Memory(u16 paragraphs) : paragraphs_(paragraphs) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = Bytes();
  const std::size_t body = (bytes + page - 1) / page * page;
  mapping_bytes_ = body + 2 * page;
  mapping_ = mmap(nullptr, mapping_bytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) throw std::bad_alloc();
  u8* base = static_cast<u8*>(mapping_) + page;
  mprotect(base, body, PROT_READ | PROT_WRITE);
  data_ = base + (body - bytes);
}
Memory::~Memory() { munmap(mapping_, mapping_bytes_); }
#else
Memory::Memory(u16 paragraphs)
    : paragraphs_(paragraphs), data_(static_cast<u8*>(std::calloc(Bytes() ? Bytes() : 16, 1))) {
  if (!data_) throw std::bad_alloc();
}
Memory::~Memory() { std::free(data_); }
#endif

}  // namespace orv::platform
