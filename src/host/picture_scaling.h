#pragma once
// The screen at a size that is no whole multiple of it: nearest neighbour, each window pixel
// taking the screen pixel under its centre, so that the doubled (or dropped) rows and columns are
// spread evenly over the picture instead of bunching at one edge. At a whole multiple this is
// exactly each pixel repeated.
#include <vector>

#include "platform/types.h"

namespace orv::host {

class NearestScaler {
 public:
  // From RGB pixels of `from_width` x `from_height` to `to_width` x `to_height`.
  NearestScaler(int from_width, int from_height, int to_width, int to_height);
  int Width() const { return static_cast<int>(columns_.size()); }
  int Height() const { return static_cast<int>(rows_.size()); }
  // `to` holds Width() x Height() RGB pixels, rows without padding.
  void Scale(const u8* from, u8* to) const;

 private:
  int from_width_;
  std::vector<int> columns_;  // the screen column under each window column
  std::vector<int> rows_;
};

}  // namespace orv::host
