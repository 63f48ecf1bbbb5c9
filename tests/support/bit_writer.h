#pragma once
// Hand-made Pi streams for the decoder's edge cases: bits most significant first, the three
// codes of the pixel stream, the move-to-front tables they pick from, and whole headers.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace orv::test {

class BitWriter {
 public:
  BitWriter& Bit(bool bit);
  // The low `count` bits of `value`, highest first.
  BitWriter& Bits(std::uint64_t value, int count);
  // A colour code for entry `index` (0 to 15) of a table.
  BitWriter& ColourIndex(int index);
  // A position code, 0 to 4.
  BitWriter& Position(int position);
  // A length code for 1 to 2^63 - 1 units.
  BitWriter& Length(std::uint64_t units);
  // A length code written as it stands: `ones` one-bits, a zero, then `value` in `ones` bits
  // (only its low 64 bits can be given; higher bits are zero).
  BitWriter& RawLength(int ones, std::uint64_t value);
  // The bytes so far, the last one filled up with `fill` bits.
  std::string Finish(bool fill = false) const;
  std::size_t BitCount() const { return bits_.size(); }

 private:
  std::vector<bool> bits_;
};

// The decoder's sixteen move-to-front tables, so that a test can write colours by number.
class ColourModel {
 public:
  ColourModel();
  // Writes the code of `colour` in the table of `left` and updates that table.
  void Colour(BitWriter& w, int left, int colour);
  // A pair: the first colour from the left colour's table, the second from the first's.
  void Pair(BitWriter& w, int left, int first, int second) {
    Colour(w, left, first);
    Colour(w, first, second);
  }
  const std::array<u8, 16>& Table(int colour) const { return tables_[colour]; }

 private:
  std::array<std::array<u8, 16>, 16> tables_;
};

// A pixel stream written code by code, with the picture it stands for, worked out the plain way:
// unit after unit over the whole image, two history lines above it.
class StreamBuilder {
 public:
  explicit StreamBuilder(int width);

  // The first pair, over both history lines.
  StreamBuilder& Start(int first, int second);
  // A copy from a position (0 to 4) of `units` units, written with its shortest length code.
  StreamBuilder& Copy(int position, std::uint64_t units);
  // The same copy with a length code as it stands; `units` is what the decoder must make of it.
  StreamBuilder& CopyRaw(int position, int ones, std::uint64_t value, std::uint64_t units);
  // A literal run of pairs after the position code of the last copy, or after `position` (which
  // must then have the last copy's key).
  StreamBuilder& Literal(const std::vector<std::pair<int, int>>& pairs, int position = -1);
  // Codes that give nothing new: the bits a writer adds at the end (the rest of the data).
  BitWriter& Bits() { return bits_; }

  std::string Finish() const { return bits_.Finish(); }
  // The picture's pixels so far, as colour numbers, without the history lines.
  std::vector<u8> Pixels() const { return {pixels_.begin() + 2 * width_, pixels_.end()}; }
  std::size_t Written() const { return pixels_.size() - 2 * static_cast<std::size_t>(width_); }
  const ColourModel& Model() const { return model_; }

 private:
  int Key(int position) const;
  std::size_t Source(int position) const;
  void CopyUnits(int position, std::uint64_t units);

  int width_;
  BitWriter bits_;
  ColourModel model_;
  std::vector<u8> pixels_;
  int last_key_ = 0;
  int last_position_ = -1;
};

// A Pi header from the signature to the end of the palette; every field can be bent.
struct PiHeader {
  std::string signature = "Pi";
  std::string comment;
  std::string filler;  // between the 1Ah and the 00h
  u8 mode = 0;
  u8 aspect[2] = {0, 0};
  u8 planes = 4;
  std::string machine = "TEST";
  std::string extension;  // the ExtensionArea's bytes
  u16 width = 8;
  u16 height = 4;
  std::optional<std::array<u8, 48>> palette;  // none: mode bit 7 and no palette bytes

  std::string Bytes() const;
};

// A position record (tag 1) and an ignored record (tag 2) for the ExtensionArea.
std::string PositionRecord(u16 x, u16 y);
std::string IgnoredRecord();

}  // namespace orv::test
