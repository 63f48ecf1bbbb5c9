/*
 * Shrinks a picture by area averaging while its rows arrive, without keeping the source. Begin
 * works out once how each source column and row is shared among output pixels; Row spreads a row
 * across the columns and adds it to the sums of the output rows it touches; Rgb divides the sums
 * by the covered area. Row must come after Begin, at most once for each source row.
 */
#include "pi2png/thumbnail.h"

#include <algorithm>
#include <cmath>

namespace orv::pi2png {

Size ThumbnailSize(Size square, int longest) {
  const int side = std::max(square.width, square.height);
  if (side <= longest) return square;
  const auto scaled = [&](int n) {
    // Rounds to the nearest, halves up, in 64 bits: 640x400 at longest 160 gives 160x100. The
    // short side of a very thin picture would round to 0, as in 1000x1, and is kept at 1.
    return std::max(1, static_cast<int>((2 * std::int64_t{n} * longest + side) / (2 * std::int64_t{side})));
  };
  return {scaled(square.width), scaled(square.height)};
}

// Source pixel s covers [s, s + 1) of the source; output pixel o covers [o, o + 1) x
// source / output of it. The overlaps, in source pixels.
void Thumbnail::Spread(int source, int output, std::vector<Share>& shares, std::vector<Part>& parts) {
  shares.assign(static_cast<std::size_t>(source), {0, 0});
  parts.clear();
  const double scale = static_cast<double>(output) / source;  // output pixels per source pixel
  for (int s = 0; s < source; ++s) {
    const double start = s * scale, end = (s + 1) * scale;
    shares[static_cast<std::size_t>(s)].from = static_cast<int>(parts.size());
    // Turning 3 pixels into 2, source pixel 1 covers 0.667 to 1.333 and gives half its weight to
    // each output pixel. The limit on o guards the last pixel, whose end may round to just above
    // `output`.
    for (int o = static_cast<int>(std::floor(start)); o < output && o < end; ++o) {
      const double overlap = std::min<double>(end, o + 1) - std::max<double>(start, o);
      if (overlap > 0) parts.push_back({o, overlap / scale});
    }
    shares[static_cast<std::size_t>(s)].count = static_cast<int>(parts.size()) - shares[static_cast<std::size_t>(s)].from;
  }
}

void Thumbnail::Begin(const PictureInfo& info) {
  source_ = {info.width, info.height};
  size_ = ThumbnailSize(SquarePixelSize(info.width, info.height, info.facts.aspect_first, info.facts.aspect_second),
                        longest_);
  const auto palette = PaletteFor(info, PaletteValues::kFile);
  for (std::size_t i = 0; i < colours_.size(); ++i)
    for (std::size_t c = 0; c < 3; ++c) colours_[i][c] = palette[3 * i + c];
  Spread(source_.width, size_.width, column_shares_, column_parts_);
  Spread(source_.height, size_.height, row_shares_, row_parts_);
  const std::size_t pixels = static_cast<std::size_t>(size_.width) * static_cast<std::size_t>(size_.height);
  row_sum_.assign(static_cast<std::size_t>(size_.width) * 3, 0.0);
  sums_.assign(pixels * 3, 0.0);
  row_ = 0;
}

void Thumbnail::Row(const u8* colours) {
  std::fill(row_sum_.begin(), row_sum_.end(), 0.0);
  for (int x = 0; x < source_.width; ++x) {
    const Share share = column_shares_[static_cast<std::size_t>(x)];
    const auto& rgb = colours_[colours[x]];
    for (int p = share.from; p < share.from + share.count; ++p) {
      const Part part = column_parts_[static_cast<std::size_t>(p)];
      double* sum = &row_sum_[static_cast<std::size_t>(part.to) * 3];
      sum[0] += rgb[0] * part.weight;
      sum[1] += rgb[1] * part.weight;
      sum[2] += rgb[2] * part.weight;
    }
  }
  const Share share = row_shares_[static_cast<std::size_t>(row_++)];
  for (int p = share.from; p < share.from + share.count; ++p) {
    const Part part = row_parts_[static_cast<std::size_t>(p)];
    double* sums = &sums_[static_cast<std::size_t>(part.to) * static_cast<std::size_t>(size_.width) * 3];
    for (std::size_t i = 0; i < row_sum_.size(); ++i) sums[i] += row_sum_[i] * part.weight;
  }
}

std::vector<u8> Thumbnail::Rgb() const {
  // Each output pixel covers (source / output) of a source pixel in each direction.
  const double area = (static_cast<double>(source_.width) / size_.width) * (static_cast<double>(source_.height) / size_.height);
  // Each output pixel has gathered weights adding up to this area: 1.5 by 1.5 when 3x3 becomes
  // 2x2. Rows that never came count as black.
  std::vector<u8> out(sums_.size());
  for (std::size_t i = 0; i < sums_.size(); ++i)
    out[i] = static_cast<u8>(std::clamp(std::lround(sums_[i] / area), 0L, 255L));
  return out;
}

}  // namespace orv::pi2png
