/*
 * Keeps host paths in a fixed static table whose slots are claimed and released by atomic flags,
 * with no lock and no allocation, so that a signal handler can walk it at any moment.
 */
#include "platform/partial_copies.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace orv::platform {
namespace {

constexpr int kSlots = 32;          // more than the DOS handles of every machine a process runs
constexpr std::size_t kPathBytes = 4096;

struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<bool> live{false};  // the path is complete and the file may exist
  char path[kPathBytes];
};

Slot slots[kSlots];

}  // namespace

int RememberPartialCopy(std::string_view host_path) {
  if (host_path.size() >= kPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!slots[i].taken.compare_exchange_strong(expected, true)) continue;
    std::memcpy(slots[i].path, host_path.data(), host_path.size());
    slots[i].path[host_path.size()] = '\0';
    // Set last: whoever sees live with an acquire load also sees the whole path and its end byte.
    slots[i].live.store(true, std::memory_order_release);
    return i;
  }
  return -1;
}

void ForgetPartialCopy(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  // Live goes first, so that a slot open to a new claim is not still marked live while its path is
  // overwritten.
  slots[slot].live.store(false, std::memory_order_release);
  slots[slot].taken.store(false, std::memory_order_release);
}

bool RemovePartialCopies() noexcept {
  bool any = false;
  for (Slot& slot : slots) {
    if (!slot.live.load(std::memory_order_acquire)) continue;
    unlink(slot.path);
    any = true;
  }
  return any;
}

}  // namespace orv::platform
