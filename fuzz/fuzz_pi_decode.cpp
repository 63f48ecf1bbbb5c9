// liborvale-pi's memory entry on any bytes: pi_read_info, then pi_decode into a buffer of the
// size it gave (a small picture) or pi_decode_rows followed up to a bound of pixels, each held to
// the decoder's bound on work. What comes out must hold together: a status the header names,
// colours 0 to 15, whole rows no more than the height, a comment's text NUL-terminated at the
// length it says; and a picture that decodes whole encodes again to the same pixels.
#include <orvale/pi.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "pi/fuzz_bounds.h"

namespace {

using u64 = std::uint64_t;
using orv::u32;

// At most this many decoder steps for each bit of the input and each pixel put out.
constexpr u64 kStepsPerBitOrPixel = 4;
// A header may ask for 1,280 x 65,535 pixels: a decode is followed this far, then stopped, so
// that the fuzzer's time goes to many inputs.
constexpr u64 kMaxPixelsFollowed = u64{1} << 16;

struct Followed {
  u64 file_bits;
  u32 width;
  u64 rows = 0;
};

int FollowRow(void* user, uint32_t y, const uint8_t* row) {
  Followed& f = *static_cast<Followed*>(user);
  ORV_FUZZ_CHECK(y == f.rows);
  for (u32 x = 0; x < f.width; ++x) ORV_FUZZ_CHECK(row[x] < 16);
  ++f.rows;
  // The four lines of the ring that may lie below this one count as output.
  const u64 pixels = (f.rows + 4) * f.width;
  ORV_FUZZ_CHECK(orv::pi::fuzz_bounds::steps <= kStepsPerBitOrPixel * (f.file_bits + pixels));
  return pixels > kMaxPixelsFollowed ? 1 : 0;
}

void CheckComment(const pi_info& info) {
  const size_t length = pi_comment_utf8(&info, nullptr, 0);
  std::string text(length + 1, '\xFF');
  ORV_FUZZ_CHECK(pi_comment_utf8(&info, text.data(), text.size()) == length);
  ORV_FUZZ_CHECK(text[length] == '\0' && std::strlen(text.c_str()) <= length);
  char cut[7];
  ORV_FUZZ_CHECK(pi_comment_utf8(&info, cut, sizeof cut) == length);
  ORV_FUZZ_CHECK(std::memcmp(cut, text.data(), std::min<size_t>(length, sizeof cut - 1)) == 0);
  // The text goes back into Shift-JIS that reads as the same text, unless the reader had bytes
  // without a character to replace.
  const std::string_view whole(text.data(), length);
  if (whole.find("\uFFFD") != std::string_view::npos) return;
  size_t sjis_length = 0;
  ORV_FUZZ_CHECK(pi_comment_from_utf8(whole.data(), whole.size(), nullptr, 0, &sjis_length, nullptr) == PI_OK);
  std::string sjis(sjis_length + 1, '\xFF');
  ORV_FUZZ_CHECK(pi_comment_from_utf8(whole.data(), whole.size(), sjis.data(), sjis.size(), nullptr, nullptr) == PI_OK);
  pi_info again{};
  again.comment = reinterpret_cast<const uint8_t*>(sjis.data());
  again.comment_size = sjis_length;
  std::string back(pi_comment_utf8(&again, nullptr, 0) + 1, '\0');
  pi_comment_utf8(&again, back.data(), back.size());
  ORV_FUZZ_CHECK(std::string_view(back.data(), back.size() - 1) == whole);
}

int Append(void* user, const void* bytes, size_t n) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(bytes), n);
  return 0;
}

// A small picture in a buffer: every row written, and a whole one written again by the encoder
// decodes to the same pixels.
void DecodeSmall(pi_decoder* decoder, const uint8_t* data, size_t size, const pi_info& header) {
  const size_t count = size_t{header.width} * header.height;
  std::vector<uint8_t> pixels(count, 0xEE);
  pi_info info;
  orv::pi::fuzz_bounds::steps = 0;
  const pi_status status = pi_decode(decoder, data, size, &info, pixels.data(), header.width);
  ORV_FUZZ_CHECK(status == PI_OK || status == PI_TRUNCATED);
  ORV_FUZZ_CHECK(orv::pi::fuzz_bounds::steps <= kStepsPerBitOrPixel * (u64{size} * 8 + count + 4 * header.width));
  ORV_FUZZ_CHECK(info.width == header.width && info.height == header.height);
  ORV_FUZZ_CHECK(status == PI_OK ? info.rows_complete == info.height : info.rows_complete < info.height);
  for (const uint8_t colour : pixels) ORV_FUZZ_CHECK(colour < 16);
  if (status != PI_OK || info.comment_size > PI_MAX_COMMENT_SIZE) return;
  std::string encoded;
  if (pi_encode(pixels.data(), info.width, &info, &Append, &encoded) != PI_OK) {
    // Only a comment the encoder cannot hold (a 00h in it) is refused.
    ORV_FUZZ_CHECK(std::memchr(info.comment, 0, info.comment_size) != nullptr);
    return;
  }
  std::vector<uint8_t> again(count, 0xEE);
  pi_info again_info;
  ORV_FUZZ_CHECK(pi_decode(decoder, encoded.data(), encoded.size(), &again_info, again.data(), info.width) == PI_OK);
  ORV_FUZZ_CHECK(again == pixels);
  ORV_FUZZ_CHECK(std::memcmp(again_info.palette, info.palette, sizeof info.palette) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pi_decoder* const decoder = pi_decoder_new();  // reused, as a caller's would be
  pi_info header;
  const pi_status status = pi_read_info(decoder, data, size, &header);
  ORV_FUZZ_CHECK(status == PI_OK || status == PI_NOT_PI || status == PI_NOT_16_COLOURS ||
                 status == PI_BAD_HEADER || status == PI_TOO_LARGE);
  if (status == PI_TOO_LARGE)
    ORV_FUZZ_CHECK(header.width < PI_MIN_WIDTH || header.width > PI_MAX_WIDTH || header.height < PI_MIN_HEIGHT);
  if (status != PI_OK) return 0;
  ORV_FUZZ_CHECK(header.width >= PI_MIN_WIDTH && header.width <= PI_MAX_WIDTH && header.height >= PI_MIN_HEIGHT);
  CheckComment(header);
  if (u64{header.width} * header.height <= kMaxPixelsFollowed) {
    DecodeSmall(decoder, data, size, header);
    return 0;
  }
  Followed followed{u64{size} * 8, header.width};
  pi_info info;
  orv::pi::fuzz_bounds::steps = 0;
  const pi_status decoded = pi_decode_rows(decoder, data, size, &info, &FollowRow, &followed);
  ORV_FUZZ_CHECK(decoded == PI_STOPPED);
  return 0;
}
