#pragma once
// The chunks of the 4-bit palette PNG that pi2png and the page's "Save PNG" write, written once
// for both around image data deflated by either (zlib or libdeflate natively, the browser on the
// page): the signature, IHDR, PLTE, oFFs, pHYs and the comment (tEXt when it is printable ASCII
// and line feeds, else iTXt) in that order, the image data in chunks of 8 KB, IEND. Nothing but what a reader needs, so that two runs give the same bytes.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace orv::pi2png {

inline constexpr int kPngColours = 16;
// The size of an image data chunk: libpng's own, which pi2png's files have had.
inline constexpr std::size_t kImageDataChunkBytes = 8192;
// Each row of the image data: its filter byte, then two pixels a byte, the left one high.
inline constexpr u8 kFilterNone = 0;

struct IndexedPngHead {
  int width = 0;
  int height = 0;
  std::array<u8, 3 * kPngColours> palette{};  // RGB triplets
  std::optional<std::array<i32, 2>> offset;   // oFFs, in pixels
  std::optional<std::array<u32, 2>> aspect;   // pHYs, in no unit: horizontal and vertical
  std::string comment;                        // UTF-8; none when empty
};

// The signature and every chunk before the image data, appended to `out`.
void PutPngHead(std::vector<u8>& out, const IndexedPngHead& head);
// Deflated image data as IDAT chunks of kImageDataChunkBytes and a last shorter one.
void PutImageData(std::vector<u8>& out, const u8* deflated, std::size_t size);
void PutPngEnd(std::vector<u8>& out);

// The bytes of one filtered row of `width` colours (0-15), appended to `out`.
void PutFilteredRow(std::vector<u8>& out, const u8* colours, int width);

}  // namespace orv::pi2png
