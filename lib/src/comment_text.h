#pragma once
// A picture's comment, stored in Shift-JIS, as UTF-8 text, and UTF-8 text as such a comment.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "orvale/pi.h"

namespace orv::lib {

// CP932 with undecodable bytes as U+FFFD, CR and CR LF as LF, other control characters but LF
// and TAB as U+FFFD. Returns the length of the whole text and writes as much of it as fits in
// `size` bytes with a NUL after it (snprintf's rule); allocates nothing, whatever the length.
std::size_t CommentUtf8(const std::uint8_t* sjis, std::size_t sjis_size, char* buffer, std::size_t size);

// The other way, for what CommentUtf8 gives: LF, CR and CR LF as CR LF, every other character
// as CP932 writes it. Either the whole comment's length, with as much of it written as fits
// beside a NUL, or why not and where in `utf8` that begins.
struct CommentRefusal {
  pi_status status;
  std::size_t at;
};
struct CommentShiftJisResult {
  std::size_t length;
  std::optional<CommentRefusal> refusal;
};
CommentShiftJisResult CommentShiftJis(std::string_view utf8, char* buffer, std::size_t size);

}  // namespace orv::lib
