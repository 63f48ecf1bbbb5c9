#pragma once
// What every plug-in decides alike about a picture before it makes room for it: a picture is
// worth showing when it has at least one whole row (a cut picture keeps its whole height, as
// pi2png writes it; one without a single whole row holds nothing). A header can declare up to
// 1,280 x 65,535 pixels in a few bytes, so for a large picture this is found out first, by a
// decode that keeps no row, and a file that holds nothing costs no picture-sized allocation.
#include <orvale/pi.h>

#include <cstddef>
#include <cstdint>

namespace orv::plugins {

// 4 Mpixels (16 MB as 32-bit pixels): below this, the picture's room is allocated at once.
inline constexpr uint64_t kCheckedPixels = uint64_t{1} << 22;

inline bool IsLarge(const pi_info& info) { return uint64_t{info.width} * info.height > kCheckedPixels; }

// The outcome of a decode as the plug-ins report it: PI_OK or PI_TRUNCATED for a picture to
// show, a failure otherwise (PI_TRUNCATED's own words for one that holds no whole row).
inline bool Shows(pi_status status, const pi_info& info) {
  return status == PI_OK || (status == PI_TRUNCATED && info.rows_complete > 0);
}
inline pi_status Failure(pi_status status) { return status < 0 ? status : PI_TRUNCATED; }

// For a large picture, the decode that keeps nothing; the status it gives when the picture is
// not worth showing, or PI_OK.
inline pi_status CheckLarge(pi_decoder* decoder, const void* data, size_t size, const pi_info& header) {
  if (!IsLarge(header)) return PI_OK;
  pi_info info;
  const pi_status status = pi_decode_rows(decoder, data, size, &info, [](void*, uint32_t, const uint8_t*) { return 0; },
                                          nullptr);
  return Shows(status, info) ? PI_OK : Failure(status);
}

}  // namespace orv::plugins
