// The Imlib2 loader for Pi pictures: feh and every other Imlib2 program open them through
// liborvale-pi. Imlib2 hands the file in mapped into memory, which is what the library reads.
// The loader API's header is C without C++ guards.
extern "C" {
#include <Imlib2_Loader.h>
}

#include <orvale/pi.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/picture_check.h"

namespace {

constexpr uint32_t kOpaque = 0xFF;

const char* const kFormats[] = {"pi"};

int LoadResult(pi_status status) {
  switch (status) {
    case PI_NOT_PI: return LOAD_FAIL;  // another loader's file
    case PI_NO_MEMORY: return LOAD_OOM;
    case PI_STOPPED: return LOAD_BREAK;
    default: return LOAD_BADIMAGE;
  }
}

// A file's name as a terminal may show it: control bytes become '?'.
std::string Printable(const char* name) {
  std::string text = name ? name : "";
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

// Imlib2 has no result that says why a picture is refused, so the one case a user could not
// guess (a valid picture that Imlib2 cannot hold) is said on standard error, as Imlib2's own
// warnings are.
void SayTooLarge(const ImlibImage* im, const pi_info& info) {
  std::fprintf(stderr, "Imlib2 pi loader: %s: %ux%u is larger than Imlib2 can hold (%d pixels a side)\n",
               Printable(im->fi->name).c_str(), info.width, info.height, X_MAX_DIM);
}

struct Rows {
  ImlibImage* im;
  const pi_info* info;
};

int Row(void* user, uint32_t y, const uint8_t* row) {
  auto* rows = static_cast<Rows*>(user);
  const pi_info& info = *rows->info;
  uint32_t* out = rows->im->data + static_cast<size_t>(y) * info.width;
  for (uint32_t x = 0; x < info.width; ++x) {
    const uint8_t* c = info.palette[row[x] & 0x0F];
    out[x] = PIXEL_ARGB(kOpaque, c[0], c[1], c[2]);
  }
  // Imlib2 calls the program's progress function (when it set one) as often as it asked, and
  // says when the program wants no more.
  return rows->im->lc && __imlib_LoadProgressRows(rows->im, static_cast<int>(y), 1) ? 1 : 0;
}

int Load(ImlibImage* im, int load_data) {
  const void* data = im->fi->fdata;
  const size_t size = static_cast<size_t>(im->fi->fsize);
  pi_info info;
  const pi_status header = pi_read_info(nullptr, data, size, &info);
  if (header < 0) return LoadResult(header);
  if (!IMAGE_DIMENSIONS_OK(info.width, info.height)) {
    SayTooLarge(im, info);
    return LOAD_BADIMAGE;
  }
  im->w = static_cast<int>(info.width);
  im->h = static_cast<int>(info.height);
  im->has_alpha = 0;
  if (!load_data) return LOAD_SUCCESS;
  if (const pi_status check = orv::plugins::CheckLarge(nullptr, data, size, info); check != PI_OK)
    return LoadResult(check);
  if (!__imlib_AllocateData(im)) return LOAD_OOM;
  Rows rows{im, &info};
  const pi_status status = pi_decode_rows(nullptr, data, size, &info, Row, &rows);
  return orv::plugins::Shows(status, info) ? LOAD_SUCCESS : LoadResult(orv::plugins::Failure(status));
}

}  // namespace

extern "C" {
IMLIB_LOADER(kFormats, Load, nullptr);
}
