#pragma once
// A thumbnail: the picture with square pixels, its longer side at most the size asked for
// (never enlarged), each pixel the average of the area of the picture it covers, so that a
// dithered picture keeps its tone.
#include <vector>

#include "pi2png/picture_info.h"
#include "pi2png/rows.h"

namespace orv::pi2png {

// The thumbnail's size for a picture of `square` size (square pixels).
Size ThumbnailSize(Size square, int longest);

class Thumbnail final : public RowConsumer {
 public:
  explicit Thumbnail(int longest) : longest_(longest) {}

  void Begin(const PictureInfo& info) override;
  void Row(const u8* colours) override;
  bool Failed() const override { return false; }

  Size OutputSize() const { return size_; }
  // 8-bit RGB, row after row; complete once every row has come.
  std::vector<u8> Rgb() const;

 private:
  // Where one source index falls in the output: the output index and the share of the source
  // pixel's extent that lies there (a source pixel may straddle two or more output pixels).
  struct Share {
    int from;  // first entry of this source index in `parts`
    int count;
  };
  struct Part {
    int to;
    double weight;
  };
  static void Spread(int source, int output, std::vector<Share>& shares, std::vector<Part>& parts);

  int longest_;
  Size source_{};
  Size size_{};
  std::array<std::array<double, 3>, 16> colours_{};
  std::vector<Share> column_shares_, row_shares_;
  std::vector<Part> column_parts_, row_parts_;
  std::vector<double> row_sum_;  // one source row spread across the output columns, RGB
  std::vector<double> sums_;     // the whole output, RGB
  int row_ = 0;
};

}  // namespace orv::pi2png
