#include "pi2png/png_chunks.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(ORV_PNG_CRC_LIBDEFLATE)
#include <libdeflate.h>
#endif

namespace orv::pi2png {
namespace {

constexpr std::array<u8, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr u8 kBitDepth = 4;
constexpr u8 kPaletteColourType = 3;
constexpr u8 kDeflateMethod = 0, kAdaptiveFiltering = 0, kNotInterlaced = 0;
constexpr u8 kOffsetInPixels = 0;
constexpr u8 kUnitUnknown = 0;
constexpr std::string_view kCommentKey = "Comment";
constexpr std::string_view kCommentLanguage = "ja";
constexpr u8 kUncompressedText = 0;

// The CRC of PNG chunks (ISO 3309). pi2png has libdeflate's, which multiplies without carries
// where the processor can: a 640x400 photograph's 43 KB of image data took 14.6 us through the
// tables below, 6.2 us through zlib's and takes 2.6 us. The page has neither library: eight
// bytes a step through tables computed once (a byte a step was a tenth of a conversion).
#if defined(ORV_PNG_CRC_LIBDEFLATE)
u32 Crc(const u8* data, std::size_t size) { return libdeflate_crc32(0, data, size); }
#else
u32 Crc(const u8* data, std::size_t size) {
  using Tables = std::array<std::array<u32, 256>, 8>;
  static const Tables kTables = [] {
    Tables t{};
    for (u32 n = 0; n < 256; ++n) {
      u32 c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][n] = c;
    }
    for (u32 n = 0; n < 256; ++n)
      for (std::size_t k = 1; k < t.size(); ++k) t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
    return t;
  }();
  u32 crc = 0xFFFFFFFFu;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const u32 low = crc ^ (u32{data[i]} | u32{data[i + 1]} << 8 | u32{data[i + 2]} << 16 | u32{data[i + 3]} << 24);
    crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^ kTables[4][low >> 24] ^
          kTables[3][data[i + 4]] ^ kTables[2][data[i + 5]] ^ kTables[1][data[i + 6]] ^ kTables[0][data[i + 7]];
  }
  for (; i < size; ++i) crc = kTables[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}
#endif

void Put32(std::vector<u8>& out, u32 v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<u8>(v >> shift));
}

void PutText(std::vector<u8>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void PutChunk(std::vector<u8>& out, std::string_view type, const u8* data, std::size_t size) {
  Put32(out, static_cast<u32>(size));
  const std::size_t start = out.size();
  PutText(out, type);
  if (size > 0) out.insert(out.end(), data, data + size);
  Put32(out, Crc(out.data() + start, out.size() - start));
}

void PutChunk(std::vector<u8>& out, std::string_view type, const std::vector<u8>& data) {
  PutChunk(out, type, data.data(), data.size());
}

// Text that tEXt holds as it is: readers that take no iTXt (ImageMagick 6) still show it.
bool IsPlainAscii(std::string_view text) {
  constexpr char kLineFeed = '\n', kFirstPrintable = ' ', kLastPrintable = '~';
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == kLineFeed || (c >= kFirstPrintable && c <= kLastPrintable); });
}

void PutComment(std::vector<u8>& out, std::string_view comment) {
  std::vector<u8> text;
  PutText(text, kCommentKey);
  text.push_back(0);  // the key's end
  if (IsPlainAscii(comment)) {
    PutText(text, comment);
    PutChunk(out, "tEXt", text);
    return;
  }
  text.insert(text.end(), {kUncompressedText, kDeflateMethod});
  PutText(text, kCommentLanguage);
  text.insert(text.end(), {0, 0});  // the language's end, no translated key
  PutText(text, comment);
  PutChunk(out, "iTXt", text);
}

}  // namespace

void PutPngHead(std::vector<u8>& out, const IndexedPngHead& head) {
  out.insert(out.end(), kSignature.begin(), kSignature.end());
  std::vector<u8> header;
  Put32(header, static_cast<u32>(head.width));
  Put32(header, static_cast<u32>(head.height));
  header.insert(header.end(), {kBitDepth, kPaletteColourType, kDeflateMethod, kAdaptiveFiltering, kNotInterlaced});
  PutChunk(out, "IHDR", header);
  PutChunk(out, "PLTE", head.palette.data(), head.palette.size());
  if (head.offset) {
    std::vector<u8> offset;
    Put32(offset, static_cast<u32>((*head.offset)[0]));
    Put32(offset, static_cast<u32>((*head.offset)[1]));
    offset.push_back(kOffsetInPixels);
    PutChunk(out, "oFFs", offset);
  }
  if (head.aspect) {
    std::vector<u8> aspect;
    Put32(aspect, (*head.aspect)[0]);
    Put32(aspect, (*head.aspect)[1]);
    aspect.push_back(kUnitUnknown);
    PutChunk(out, "pHYs", aspect);
  }
  if (!head.comment.empty()) PutComment(out, head.comment);
}

void PutImageData(std::vector<u8>& out, const u8* deflated, std::size_t size) {
  for (std::size_t at = 0; at < size; at += kImageDataChunkBytes)
    PutChunk(out, "IDAT", deflated + at, std::min(kImageDataChunkBytes, size - at));
}

void PutPngEnd(std::vector<u8>& out) { PutChunk(out, "IEND", nullptr, 0); }

void PutFilteredRow(std::vector<u8>& out, const u8* colours, int width) {
  const std::size_t start = out.size();
  out.resize(start + 1 + static_cast<std::size_t>(width + 1) / 2);
  u8* row = out.data() + start;
  *row++ = kFilterNone;
  int x = 0;
#if defined(__SSE2__)
  // Sixteen colours a step: each pair as a 16-bit lane, the left one in its low byte, becomes
  // (left << 4) | right in the lane's low byte; a pack takes the lanes to bytes.
  const __m128i low_byte = _mm_set1_epi16(0x00FF);
  for (; x + 16 <= width; x += 16, row += 8) {
    const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + x));
    const __m128i bytes = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(pairs, low_byte), 4), _mm_srli_epi16(pairs, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row), _mm_packus_epi16(bytes, bytes));
  }
#endif
  for (; x + 1 < width; x += 2) *row++ = static_cast<u8>(colours[x] << 4 | colours[x + 1]);
  if (x < width) *row = static_cast<u8>(colours[x] << 4);
}

}  // namespace orv::pi2png
