#pragma once
// For the floor benchmark: a plain, slow walk over a Pi file's codes that notes every literal
// colour as its move-to-front pick (the table of the colour on its left, the entry taken) and
// whether that left colour is the literal just before it, so that the benchmark can replay the
// picks as the one chain of dependent steps they are, without the codes around them.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace orv::bench {

struct LiteralPick {
  u8 left;       // the colour (0-15) whose table the pick reads, when not chained
  u8 index;      // the entry taken, 0-15
  bool chained;  // the left colour is the literal picked just before
};

struct CodeWalk {
  int width = 0, height = 0;
  std::vector<LiteralPick> picks;
  std::vector<u8> pixels;  // colour numbers, width * height of them, for a check against a load
};

namespace walk_detail {

class Bits {
 public:
  Bits(const std::string& bytes, std::size_t pos) : bytes_(bytes), bit_(pos * 8) {}
  unsigned Bit() {
    const std::size_t byte = bit_ / 8;
    const unsigned b = byte < bytes_.size() ? (static_cast<u8>(bytes_[byte]) >> (7 - bit_ % 8)) & 1 : 0;
    ++bit_;
    return b;
  }
  unsigned Bits2(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | Bit();
    return v;
  }

 private:
  const std::string& bytes_;
  std::size_t bit_;
};

inline unsigned ColourIndex(Bits& b) {
  if (b.Bit()) return b.Bit();
  if (!b.Bit()) return 2 + b.Bit();
  if (!b.Bit()) return 4 + b.Bits2(2);
  return 8 + b.Bits2(3);
}

}  // namespace walk_detail

inline std::optional<CodeWalk> WalkCodes(const std::string& file) {
  using walk_detail::Bits;
  auto at = [&](std::size_t i) { return i < file.size() ? static_cast<u8>(file[i]) : u8{0}; };
  if (file.size() < 2 || file[0] != 'P' || file[1] != 'i') return std::nullopt;
  std::size_t pos = file.find('\x1A', 2);
  if (pos == std::string::npos) return std::nullopt;
  pos = file.find('\0', pos + 1);
  if (pos == std::string::npos) return std::nullopt;
  ++pos;
  const u8 mode = at(pos);
  pos += 1 + 2 + 1 + 4;  // mode, aspect, planes, machine
  pos += 2 + (at(pos) << 8 | at(pos + 1));
  CodeWalk w;
  w.width = at(pos) << 8 | at(pos + 1);
  w.height = at(pos + 2) << 8 | at(pos + 3);
  pos += 4 + ((mode & 0x80) ? 0 : 48);
  if (w.width < 2) return std::nullopt;

  u8 tables[16][16];
  for (int c = 0; c < 16; ++c)
    for (int i = 0; i < 16; ++i) tables[c][i] = static_cast<u8>((c - i) & 15);
  const auto pick = [&](u8 left, unsigned index, bool chained) {
    w.picks.push_back({left, static_cast<u8>(index), chained});
    const u8 colour = tables[left][index];
    for (unsigned i = index; i > 0; --i) tables[left][i] = tables[left][i - 1];
    tables[left][0] = colour;
    return colour;
  };

  Bits b(file, pos);
  const std::size_t width = static_cast<std::size_t>(w.width);
  const std::size_t total = (2 + static_cast<std::size_t>(w.height)) * width;
  std::vector<u8> px;
  px.reserve(total + 2);
  const u8 a = pick(0, ColourIndex(b), false);
  const u8 c = pick(a, ColourIndex(b), true);
  while (px.size() < 2 * width) {
    px.push_back(a);
    px.push_back(c);
  }
  px.resize(2 * width);
  int last = -1;
  while (px.size() < total) {
    unsigned position = b.Bit() << 1;
    position |= b.Bit();
    if (position == 3) position += b.Bit();
    const std::size_t n = px.size();
    const std::size_t back[5] = {px[n - 1] == px[n - 2] ? 2u : 4u, width, 2 * width, width - 1, width + 1};
    const int key = position == 0 ? -4 : -static_cast<int>(back[position]);
    if (key == last) {
      bool chained = false;
      do {
        const u8 first = pick(px.back(), ColourIndex(b), chained);
        const u8 second = pick(first, ColourIndex(b), true);
        px.push_back(first);
        px.push_back(second);
        chained = true;
      } while (px.size() < total && b.Bit());
      last = -1;
      continue;
    }
    last = key;
    unsigned ones = 0;
    while (b.Bit() && ones < 40) ++ones;
    std::size_t units = (std::size_t{1} << ones) + b.Bits2(static_cast<int>(ones));
    for (; units > 0 && px.size() < total; --units) {
      const std::size_t from = px.size() - back[position];
      px.push_back(px[from]);
      px.push_back(px[from + 1]);
    }
  }
  w.pixels.assign(px.begin() + 2 * static_cast<std::ptrdiff_t>(width), px.begin() + static_cast<std::ptrdiff_t>(total));
  return w;
}

}  // namespace orv::bench
