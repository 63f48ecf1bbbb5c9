#pragma once
// Calls of liborvale-pi as a program that links it makes them, for the suites that drive the
// installed library.
#include <orvale/pi.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace orv::test {

// A decode into a buffer of the picture's size, rows `width` bytes apart.
struct LibraryDecode {
  pi_status status = PI_BAD_ARGUMENT;
  pi_info info{};
  std::vector<u8> pixels;
};

inline LibraryDecode DecodeWithLibrary(std::string_view file, pi_decoder* decoder = nullptr) {
  LibraryDecode d;
  d.status = pi_read_info(decoder, file.data(), file.size(), &d.info);
  if (d.status < 0) return d;
  d.pixels.assign(static_cast<std::size_t>(d.info.width) * d.info.height, 0xEE);
  d.status = pi_decode(decoder, file.data(), file.size(), &d.info, d.pixels.data(), d.info.width);
  return d;
}

// The palette of an info as 48 bytes, red, green and blue of each colour.
inline std::string PaletteBytes(const pi_info& info) {
  return std::string(reinterpret_cast<const char*>(info.palette), sizeof info.palette);
}

inline std::string CommentUtf8(const pi_info& info) {
  std::string text(pi_comment_utf8(&info, nullptr, 0), '\0');
  pi_comment_utf8(&info, text.data(), text.size() + 1);
  return text;
}

// pi_encode's bytes, collected.
inline int AppendBytes(void* user, const void* bytes, size_t n) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(bytes), n);
  return 0;
}

}  // namespace orv::test
