#include "encoder.h"

#include <algorithm>
#include <string_view>

#include "pi/work_area.h"
#include "pi_writer/pi_writer.h"

namespace orv::lib {
namespace {

constexpr u8 kColours = 16;
constexpr char kCommentEnd = 0x1A;
constexpr char kFillerEnd = 0x00;
// The decoder takes the header and the first byte of pixels from its first fill: the longest
// comment leaves room for the longest rest of a header (signature, comment end, filler end,
// mode, aspect, planes, machine, extension length, a position record, size, palette).
constexpr std::size_t kFirstFill = pi::layout::kWorkingSegmentBytes - pi::layout::kInputBuffer;
constexpr std::size_t kLongestHeaderBesidesComment = 2 + 1 + 1 + 4 + 4 + 2 + 5 + 4 + 48;
static_assert(PI_MAX_COMMENT_SIZE + kLongestHeaderBesidesComment + 1 == kFirstFill);
// The file goes to the caller in pieces of this size.
constexpr std::size_t kPiece = 1 << 16;

bool SizeFits(const pi_info& info) {
  return info.width >= PI_MIN_WIDTH && info.width <= PI_MAX_WIDTH && info.height >= PI_MIN_HEIGHT &&
         info.height <= PI_MAX_HEIGHT;
}

// A comment ends at its first 1Ah, and a reader that skips it stops at the first 00h; it is at
// most PI_MAX_COMMENT_SIZE bytes.
bool CommentFits(const pi_info& info) {
  if (info.comment_size == 0) return true;
  if (!info.comment || info.comment_size > PI_MAX_COMMENT_SIZE) return false;
  const std::string_view text(reinterpret_cast<const char*>(info.comment), info.comment_size);
  return text.find(kCommentEnd) == std::string_view::npos && text.find(kFillerEnd) == std::string_view::npos;
}

tools::PiPicture PictureOf(const uint8_t* pixels, size_t stride, const pi_info& info) {
  tools::PiPicture picture;
  picture.width = static_cast<int>(info.width);
  picture.height = static_cast<int>(info.height);
  picture.pixels.resize(static_cast<std::size_t>(info.width) * info.height);
  for (uint32_t y = 0; y < info.height; ++y)
    std::copy_n(pixels + y * stride, info.width, picture.pixels.begin() + static_cast<std::ptrdiff_t>(y * info.width));
  if (info.has_palette) {
    std::array<u8, tools::kPiPaletteBytes> palette;
    for (int i = 0; i < tools::kPiPaletteBytes; ++i) palette[static_cast<std::size_t>(i)] = info.palette[i / 3][i % 3];
    picture.palette = palette;
  }
  if (info.comment_size) picture.comment.assign(reinterpret_cast<const char*>(info.comment), info.comment_size);
  if (info.has_position) picture.position = std::pair{info.x, info.y};
  picture.aspect[0] = info.aspect[0];
  picture.aspect[1] = info.aspect[1];
  return picture;
}

}  // namespace

pi_status Encode(const uint8_t* pixels, size_t stride, const pi_info& info, pi_write_function write, void* user) {
  if (!SizeFits(info)) return PI_TOO_LARGE;
  if (!pixels || stride < info.width || !CommentFits(info)) return PI_BAD_ARGUMENT;
  const tools::PiPicture picture = PictureOf(pixels, stride, info);
  if (std::any_of(picture.pixels.begin(), picture.pixels.end(), [](u8 c) { return c >= kColours; }))
    return PI_BAD_ARGUMENT;
  const std::string bytes = tools::EncodePi(picture);
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    if (write(user, bytes.data() + at, std::min(kPiece, bytes.size() - at)) != 0) return PI_STOPPED;
  }
  return PI_OK;
}

}  // namespace orv::lib
