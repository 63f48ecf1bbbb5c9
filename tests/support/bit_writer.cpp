/*
 * Writes Pi test data bit by bit and works out the picture that it stands for. StreamBuilder turns
 * each step into codes in its BitWriter and appends the same pixels to its own list. Colours are
 * coded through ColourModel, whose tables change with every colour written, so the order of calls
 * decides the bits. Start has to come first, because copies and literals both look back at pixels
 * already there.
 */
#include "support/bit_writer.h"

namespace orv::test {

BitWriter& BitWriter::Bit(bool bit) {
  bits_.push_back(bit);
  return *this;
}

BitWriter& BitWriter::Bits(std::uint64_t value, int count) {
  // A count above 64 is allowed: the places beyond bit 63 become zeros, and the test on i comes
  // first because a shift that wide is undefined.
  for (int i = count - 1; i >= 0; --i) Bit(i < 64 && ((value >> i) & 1));
  return *this;
}

// The codes are 1x, 00x, 010xx and 011xxx, so none is the start of another. Index 9 gives 011001.
BitWriter& BitWriter::ColourIndex(int index) {
  if (index < 2) return Bits(0b10 | index, 2);
  if (index < 4) return Bits(0b000 | (index - 2), 3);
  if (index < 8) return Bits(0b01000 | (index - 4), 5);
  return Bits(0b011000 | (index - 8), 6);
}

BitWriter& BitWriter::Position(int position) {
  static constexpr int kCodes[5][2] = {{0b00, 2}, {0b01, 2}, {0b10, 2}, {0b110, 3}, {0b111, 3}};
  return Bits(kCodes[position][0], kCodes[position][1]);
}

// The highest set bit gives the number of ones, and the bits below it follow the zero: 5 units
// become 110 and then 01. Zero units have no such bit, so the search relies on at least 1.
BitWriter& BitWriter::Length(std::uint64_t units) {
  if (units == 1) return Bit(false);
  int n = 63;
  while (!((units >> n) & 1)) --n;
  return RawLength(n, units - (std::uint64_t{1} << n));
}

BitWriter& BitWriter::RawLength(int ones, std::uint64_t value) {
  for (int i = 0; i < ones; ++i) Bit(true);
  Bit(false);
  return Bits(value, ones);
}

// The fill bits go only into the result, so writing can go on afterwards. A stream that ends on a
// whole byte gets none.
std::string BitWriter::Finish(bool fill) const {
  std::string bytes;
  u8 current = 0;
  int count = 0;
  auto put = [&](bool bit) {
    current = static_cast<u8>(current << 1 | bit);
    if (++count == 8) {
      bytes.push_back(static_cast<char>(current));
      current = 0;
      count = 0;
    }
  };
  for (bool bit : bits_) put(bit);
  while (count != 0) put(fill);
  return bytes;
}

ColourModel::ColourModel() {
  // Each table begins with its own colour and counts down, wrapping at 0: table 2 starts 2, 1, 0,
  // 15.
  for (int c = 0; c < 16; ++c)
    for (int i = 0; i < 16; ++i) tables_[c][i] = static_cast<u8>((c - i) & 15);
}

void ColourModel::Colour(BitWriter& w, int left, int colour) {
  auto& table = tables_[left];
  int index = 0;
  while (table[index] != colour) ++index;
  w.ColourIndex(index);
  for (int i = index; i > 0; --i) table[i] = table[i - 1];
  table[0] = static_cast<u8>(colour);
}

StreamBuilder::StreamBuilder(int width) : width_(width) {}

StreamBuilder& StreamBuilder::Start(int first, int second) {
  model_.Pair(bits_, 0, first, second);
  // One pair per step for width_ steps fills two whole lines, so that even a copy from two lines
  // up has a source at the first pixel.
  for (int i = 0; i < width_; ++i) {
    pixels_.push_back(static_cast<u8>(first));
    pixels_.push_back(static_cast<u8>(second));
  }
  return *this;
}

int StreamBuilder::Key(int position) const {
  const int keys[5] = {-4, -width_, -2 * width_, -width_ + 1, -width_ - 1};
  return keys[position];
}

std::size_t StreamBuilder::Source(int position) const {
  const std::size_t at = pixels_.size();
  // Position 0 repeats the last pair when its two pixels are equal, and otherwise goes back two
  // pairs. Its key is -4 in both cases.
  if (position == 0) return pixels_[at - 2] == pixels_[at - 1] ? at - 2 : at - 4;
  return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + Key(position));
}

void StreamBuilder::CopyUnits(int position, std::uint64_t units) {
  last_key_ = Key(position);
  last_position_ = position;
  // The source is chosen once and then moves along with the output, so a copy longer than its
  // distance repeats what it has just written.
  std::size_t from = Source(position);
  for (std::uint64_t u = 0; u < units; ++u, from += 2) {
    // Both bytes are read before either is written, as a unit is moved. A source one pixel back
    // (width 2, position 3) takes the byte the write position held: in the six-line ring that
    // is the pixel four lines up, or, in the first four lines, what a fresh WorkArea holds, 0.
    const std::size_t at = pixels_.size();
    const std::size_t ring_lines = 4 * static_cast<std::size_t>(width_);
    const u8 a = pixels_[from];
    const u8 b = from + 1 < at ? pixels_[from + 1] : (at >= ring_lines + 2 * width_ ? pixels_[at - ring_lines] : u8{0});
    pixels_.push_back(a);
    pixels_.push_back(b);
  }
}

StreamBuilder& StreamBuilder::Copy(int position, std::uint64_t units) {
  bits_.Position(position).Length(units);
  CopyUnits(position, units);
  return *this;
}

StreamBuilder& StreamBuilder::CopyRaw(int position, int ones, std::uint64_t value, std::uint64_t units) {
  bits_.Position(position).RawLength(ones, value);
  CopyUnits(position, units);
  return *this;
}

StreamBuilder& StreamBuilder::Literal(const std::vector<std::pair<int, int>>& pairs, int position) {
  // There is no last position before the first copy or after a literal run, so such a call must
  // name one itself.
  bits_.Position(position >= 0 ? position : last_position_);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    model_.Pair(bits_, pixels_.back(), pairs[i].first, pairs[i].second);
    pixels_.push_back(static_cast<u8>(pairs[i].first));
    pixels_.push_back(static_cast<u8>(pairs[i].second));
    // A 1 says that another pair follows, a 0 ends the run.
    bits_.Bit(i + 1 < pairs.size());
  }
  last_key_ = 0;
  last_position_ = -1;
  return *this;
}

std::string PiHeader::Bytes() const {
  std::string b = signature + comment + '\x1A' + filler + '\0';
  // Bit 7 of the mode byte is set when no palette follows.
  b += static_cast<char>(palette ? mode : (mode | 0x80));
  b += static_cast<char>(aspect[0]);
  b += static_cast<char>(aspect[1]);
  b += static_cast<char>(planes);
  b += machine;
  // Words go out high byte first: 640 is 02h 80h. Higher bits are cut off, so an extension over
  // 65535 bytes would get a wrong length.
  auto word = [&](std::size_t v) {
    b += static_cast<char>(v >> 8 & 0xFF);
    b += static_cast<char>(v & 0xFF);
  };
  word(extension.size());
  b += extension;
  word(width);
  word(height);
  if (palette) b.append(reinterpret_cast<const char*>(palette->data()), palette->size());
  return b;
}

std::string PositionRecord(u16 x, u16 y) {
  return std::string{'\x01', static_cast<char>(x >> 8), static_cast<char>(x), static_cast<char>(y >> 8),
                     static_cast<char>(y)};
}

std::string IgnoredRecord() { return std::string("\x02\x11\x22\x33\x44", 5); }

}  // namespace orv::test
