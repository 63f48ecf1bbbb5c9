#include "pi_writer/pixel_encoder.h"

#include <array>
#include <bit>
#include <cstdint>

#include "pi_writer/bit_writer.h"

namespace orv::tools {
namespace {

constexpr int kColours = 16;
constexpr std::size_t kHistoryLines = 2;
constexpr std::size_t kGroupLines = 4;  // the decoder hands on four new lines at a time
constexpr std::size_t kUnit = 2;        // pixels per literal pair and per copied unit

// The five places a copy comes from, in the order of their codes.
enum Position { kBack, kUp, kUpUp, kUpRight, kUpLeft, kPositionCount };
struct Code {
  u32 bits;
  int count;
};
constexpr std::array<Code, kPositionCount> kPositionCodes = {{{0b00, 2}, {0b01, 2}, {0b10, 2}, {0b110, 3}, {0b111, 3}}};
constexpr i32 kBackKey = -4;  // position 0's key, whether it looks 2 or 4 pixels back
constexpr u16 kNoPosition = 0;  // LastPosition at the start and after every literal run

struct Candidate {
  int position = kBack;
  std::size_t distance = 0;
  u16 key = kNoPosition;
  std::size_t units = 0;
};

// Walks the picture as the decoder will and writes, at every step, the code that makes the
// decoder produce the next pixels. `line_` holds the decoder's pixels in the order it writes
// them: the two history lines, the image, then the rest of the last group of four lines. The
// decoder's ring keeps the two lines above the write position at the same distances, so a copy
// in this straight buffer reads the very pixels the ring copy reads.
class PixelEncoder {
 public:
  PixelEncoder(std::size_t width, std::size_t height, const std::vector<u8>& pixels)
      : width_(width), image_end_((kHistoryLines + height) * width) {
    const std::size_t groups = (height + kGroupLines - 1) / kGroupLines;
    end_ = (kHistoryLines + groups * kGroupLines) * width;
    line_.assign(end_, 0);
    std::copy(pixels.begin(), pixels.end(), line_.begin() + static_cast<std::ptrdiff_t>(kHistoryLines * width));
    for (int c = 0; c < kColours; ++c)
      for (int i = 0; i < kColours; ++i) tables_[c][i] = static_cast<u8>((c - i) & (kColours - 1));
  }

  std::string Run() {
    StartPair();
    write_ = kHistoryLines * width_;
    while (write_ < end_) {
      const Candidate best = Best(last_key_);
      if (best.units > 0) {
        Copy(best);
      } else {
        LiteralRun();
      }
    }
    return bits_.Finish();
  }

 private:
  // The first pair stands for the two lines above the image; taking the image's first unit
  // makes "two lines up" match that unit whatever the width.
  void StartPair() {
    const std::size_t first = kHistoryLines * width_;
    const u8 a = line_[first];
    const u8 b = first + 1 < image_end_ ? line_[first + 1] : a;
    PutColour(0, a);
    PutColour(a, b);
    for (std::size_t i = 0; i < first; i += kUnit) {
      line_[i] = a;
      line_[i + 1] = b;
    }
  }

  // Where each position copies from at the write position, and its key as the decoder compares
  // it (16 bits). A distance under one unit would read pixels not yet written, and one beyond
  // two lines would leave the ring: such positions are never used for a copy.
  Candidate At(int position) const {
    const auto w = static_cast<i32>(width_);
    Candidate c;
    c.position = position;
    i32 offset = 0;
    switch (position) {
      case kBack:
        offset = line_[write_ - 2] == line_[write_ - 1] ? -2 : -4;
        c.key = static_cast<u16>(kBackKey);
        break;
      case kUp: offset = -w; break;
      case kUpUp: offset = -2 * w; break;
      case kUpRight: offset = -w + 1; break;
      default: offset = -w - 1; break;
    }
    if (position != kBack) c.key = static_cast<u16>(offset);
    c.distance = static_cast<std::size_t>(-static_cast<std::int64_t>(offset));
    return c;
  }

  bool Usable(const Candidate& c) const { return c.distance >= kUnit && c.distance <= kHistoryLines * width_; }

  // Pixels past the image are never output, so anything matches them.
  bool Matches(std::size_t i, std::size_t distance) const {
    return i >= image_end_ || line_[i] == line_[i - distance];
  }

  std::size_t MatchUnits(std::size_t distance) const {
    std::size_t i = write_;
    while (i < end_ && Matches(i, distance) && Matches(i + 1, distance)) i += kUnit;
    return (i - write_) / kUnit;
  }

  // The longest copy that the decoder will take as a copy: a key equal to LastPosition would
  // start a literal run instead.
  Candidate Best(u16 excluded_key) const {
    Candidate best;
    for (int position = 0; position < kPositionCount; ++position) {
      Candidate c = At(position);
      if (c.key == excluded_key || !Usable(c)) continue;
      c.units = MatchUnits(c.distance);
      if (c.units > best.units) best = c;
    }
    return best;
  }

  void Copy(const Candidate& c) {
    PutPosition(c.position);
    PutLength(static_cast<u32>(c.units));
    const std::size_t stop = write_ + c.units * kUnit;
    // Inside the image the pixels already are what the copy gives; past it, keep the decoder's
    // own values, which later position-0 codes look at.
    for (std::size_t i = std::max(write_, image_end_); i < stop; ++i) line_[i] = line_[i - c.distance];
    write_ = stop;
    last_key_ = c.key;
  }

  // Repeating the last key starts a literal run; it goes on until some position matches the
  // next unit, because after the run LastPosition is 0 and the next code must copy.
  void LiteralRun() {
    PutPosition(PositionWithKey(last_key_));
    for (;;) {
      const u8 a = LiteralColour(write_, line_[write_ - 1]);
      PutColour(line_[write_ - 1], a);
      const u8 b = LiteralColour(write_ + 1, a);
      PutColour(a, b);
      line_[write_] = a;
      line_[write_ + 1] = b;
      write_ += kUnit;
      if (write_ == end_) return;  // the flush of the last group ends the load here
      last_key_ = kNoPosition;
      const bool more = Best(kNoPosition).units == 0;
      bits_.PutBit(more);
      if (!more) return;
    }
  }

  // The shortest code among those with this key; there is always one, since the key was the
  // last copy's.
  int PositionWithKey(u16 key) const {
    for (int position = 0; position < kPositionCount; ++position)
      if (At(position).key == key) return position;
    return kBack;
  }

  // A literal past the image takes the cheapest colour.
  u8 LiteralColour(std::size_t i, u8 left) const { return i < image_end_ ? line_[i] : tables_[left][0]; }

  void PutPosition(int position) { bits_.Put(kPositionCodes[position].bits, kPositionCodes[position].count); }

  // Index 0: 10, 1: 11, 2-3: 00x, 4-7: 010xx, 8-15: 011xxx; then the colour moves to the front.
  void PutColour(u8 left, u8 colour) {
    auto& table = tables_[left];
    int index = 0;
    while (table[index] != colour) ++index;
    if (index < 2) {
      bits_.Put(0b10 | index, 2);
    } else if (index < 4) {
      bits_.Put(0b000 | (index - 2), 3);
    } else if (index < 8) {
      bits_.Put(0b01000 | (index - 4), 5);
    } else {
      bits_.Put(0b011000 | (index - 8), 6);
    }
    for (int i = index; i > 0; --i) table[i] = table[i - 1];
    table[0] = colour;
  }

  // 1 unit: 0. Otherwise n ones, a 0 and the n bits below the top bit of the length.
  void PutLength(u32 units) {
    if (units == 1) {
      bits_.PutBit(false);
      return;
    }
    const int n = std::bit_width(units) - 1;
    bits_.Put((1u << n) - 1, n);
    bits_.PutBit(false);
    bits_.Put(units - (1u << n), n);
  }

  std::size_t width_;
  std::size_t image_end_;
  std::size_t end_ = 0;
  std::size_t write_ = 0;
  std::vector<u8> line_;
  u16 last_key_ = kNoPosition;
  std::array<std::array<u8, kColours>, kColours> tables_{};
  BitWriter bits_;
};

}  // namespace

std::string EncodePixels(int width, int height, const std::vector<u8>& pixels) {
  if (width <= 0 || height <= 0) return {};
  return PixelEncoder(static_cast<std::size_t>(width), static_cast<std::size_t>(height), pixels).Run();
}

}  // namespace orv::tools
