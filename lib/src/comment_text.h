#pragma once
// A picture's comment, stored in Shift-JIS, as UTF-8 text.
#include <cstddef>
#include <cstdint>

namespace orv::lib {

// CP932 with undecodable bytes as U+FFFD, CR and CR LF as LF, other control characters but LF
// and TAB as U+FFFD. Returns the length of the whole text and writes as much of it as fits in
// `size` bytes with a NUL after it (snprintf's rule); allocates nothing, whatever the length.
std::size_t CommentUtf8(const std::uint8_t* sjis, std::size_t sjis_size, char* buffer, std::size_t size);

}  // namespace orv::lib
