#include "host/picture_scaling.h"

#include <cstring>

namespace orv::host {
namespace {

constexpr int kBytesPerPixel = 3;

// The source index under the centre of each of `to` target cells.
std::vector<int> Centres(int from, int to) {
  std::vector<int> map(static_cast<std::size_t>(to > 0 ? to : 0));
  for (int i = 0; i < to; ++i) map[static_cast<std::size_t>(i)] = static_cast<int>((2LL * i + 1) * from / (2LL * to));
  return map;
}

}  // namespace

NearestScaler::NearestScaler(int from_width, int from_height, int to_width, int to_height)
    : from_width_(from_width), columns_(Centres(from_width, to_width)), rows_(Centres(from_height, to_height)) {}

void NearestScaler::Scale(const u8* from, u8* to) const {
  const std::size_t row_bytes = columns_.size() * kBytesPerPixel;
  int last_row = -1;
  for (std::size_t y = 0; y < rows_.size(); ++y, to += row_bytes) {
    // A screen row shown twice is the row above it again.
    if (rows_[y] == last_row) {
      std::memcpy(to, to - row_bytes, row_bytes);
      continue;
    }
    last_row = rows_[y];
    const u8* line = from + static_cast<std::size_t>(last_row) * static_cast<std::size_t>(from_width_) * kBytesPerPixel;
    u8* out = to;
    for (int column : columns_) {
      const u8* pixel = line + static_cast<std::size_t>(column) * kBytesPerPixel;
      out[0] = pixel[0];
      out[1] = pixel[1];
      out[2] = pixel[2];
      out += kBytesPerPixel;
    }
  }
}

}  // namespace orv::host
