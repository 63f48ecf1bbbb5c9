#include "platform/archive_library.h"

#include <dlfcn.h>

#include <optional>

namespace orv::platform {
namespace {

// The library of the libarchive 3 the program is built against: its soname has been this for
// every 3.x.
static_assert(ARCHIVE_VERSION_NUMBER >= 3000000 && ARCHIVE_VERSION_NUMBER < 4000000);
constexpr const char* kSoname = "libarchive.so.13";

std::optional<ArchiveLibrary> Load() {
  void* library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::nullopt;
  ArchiveLibrary calls;
  bool whole = true;
#define ORV_ARCHIVE_FIND(name)                                                   \
  calls.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));      \
  whole = whole && calls.name != nullptr;
  ORV_ARCHIVE_CALLS(ORV_ARCHIVE_FIND)
#undef ORV_ARCHIVE_FIND
  if (!whole) return std::nullopt;
  return calls;
}

}  // namespace

const ArchiveLibrary* ArchiveLibrary::Get() {
  // Loaded once, by whichever thread asks first; the table never changes after.
  static const std::optional<ArchiveLibrary> loaded = Load();
  return loaded ? &*loaded : nullptr;
}

}  // namespace orv::platform
