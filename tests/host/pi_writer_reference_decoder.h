#pragma once
// A plain decoder of 16-colour Pi files, written for these tests straight from the format: the
// bits, the colour tables, the five positions with their keys and LastPosition, the length
// codes, the literal runs, the two history lines and the six-line ring with its flushes. It
// checks the encoder without the viewer's own decoder; it is as slow and simple as it can be.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace orv::test {

struct ReferenceImage {
  int width = 0;
  int height = 0;
  u8 mode = 0;
  u8 aspect[2] = {0, 0};
  u8 planes = 0;
  std::string comment;
  std::optional<std::pair<u16, u16>> position;  // the last tag-1 record
  std::optional<std::array<u8, 48>> palette;
  std::vector<u8> pixels;  // colour numbers
  std::size_t bytes_used = 0;  // bytes of the file read when the last line was out
};

// Nothing when the file is not a Pi file, its data runs out before the last line, or a copy
// would read outside the ring.
inline std::optional<ReferenceImage> ReferenceDecode(const std::string& file) {
  ReferenceImage image;
  std::size_t at = 0;
  auto byte = [&]() -> std::optional<u8> {
    if (at >= file.size()) return std::nullopt;
    return static_cast<u8>(file[at++]);
  };
  auto word = [&]() -> std::optional<u16> {
    auto hi = byte(), lo = byte();
    if (!hi || !lo) return std::nullopt;
    return static_cast<u16>(*hi << 8 | *lo);
  };
  if (file.compare(0, 2, "Pi") != 0) return std::nullopt;
  at = 2;
  for (;;) {
    auto b = byte();
    if (!b) return std::nullopt;
    if (*b == 0x1A) break;
    image.comment.push_back(static_cast<char>(*b));
  }
  for (;;) {
    auto b = byte();
    if (!b) return std::nullopt;
    if (*b == 0) break;
  }
  auto mode = byte(), a0 = byte(), a1 = byte(), planes = byte();
  if (!planes) return std::nullopt;
  image.mode = *mode;
  image.aspect[0] = *a0;
  image.aspect[1] = *a1;
  image.planes = *planes;
  at += 4;
  auto length = word();
  if (!length) return std::nullopt;
  const std::size_t area_end = at + *length;
  while (at < area_end) {
    auto tag = byte();
    if (!tag) return std::nullopt;
    if (*tag == 1) {
      auto x = word(), y = word();
      if (!y) return std::nullopt;
      image.position = std::pair{*x, *y};
    } else if (*tag == 2) {
      at += 4;
    } else {
      break;
    }
  }
  at = area_end;
  auto w = word(), h = word();
  if (!h) return std::nullopt;
  image.width = *w;
  image.height = *h;
  if (!(image.mode & 0x80)) {
    std::array<u8, 48> palette;
    for (u8& c : palette) {
      auto b = byte();
      if (!b) return std::nullopt;
      c = *b;
    }
    image.palette = palette;
  }
  if (image.width < 1 || image.height < 1) return std::nullopt;

  // Offsets as in the WorkArea; bytes below the ring and the stale ring hold a marker.
  const std::size_t width = image.width;
  const std::size_t ring = 0x160, ring_restart = ring + 2 * width, ring_end = ring + 6 * width;
  std::vector<u8> work(ring_end, 0xEE);
  std::array<std::array<u8, 16>, 16> tables;
  for (int c = 0; c < 16; ++c)
    for (int i = 0; i < 16; ++i) tables[c][i] = static_cast<u8>(((c - i) & 15) << 4);

  u8 reg = 0;
  int count = 0;
  bool ran_out = false;
  auto bit = [&]() -> int {
    if (count == 0) {
      auto b = byte();
      if (!b) {
        ran_out = true;
        return 0;
      }
      reg = *b;
      count = 8;
    }
    --count;
    return (reg >> count) & 1;
  };
  auto bits = [&](int n) {
    u32 v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | static_cast<u32>(bit());
    return v;
  };
  auto colour = [&](u8 left) {
    auto& table = tables[left >> 4];
    int index;
    if (bit()) {
      index = bit();
    } else if (!bit()) {
      index = 2 + static_cast<int>(bits(1));
    } else if (!bit()) {
      index = 4 + static_cast<int>(bits(2));
    } else {
      index = 8 + static_cast<int>(bits(3));
    }
    const u8 c = table[index];
    for (int i = index; i > 0; --i) table[i] = table[i - 1];
    table[0] = c;
    return c;
  };
  int lines_left = image.height;
  std::size_t wp = ring_restart;
  // Gives false when the load is over.
  auto flush = [&]() {
    std::copy(work.begin() + static_cast<std::ptrdiff_t>(ring_end - 2 * width), work.end(),
              work.begin() + static_cast<std::ptrdiff_t>(ring));
    for (int line = 0; line < 4; ++line) {
      const std::size_t from = ring_restart + line * width;
      for (std::size_t x = 0; x < width; ++x) image.pixels.push_back(work[from + x] >> 4);
      if (--lines_left == 0) return false;
    }
    wp = ring_restart;
    return true;
  };

  const u8 a = colour(0);
  const u8 b = colour(a);
  for (std::size_t i = 0; i < width; ++i) {
    work[ring + 2 * i] = a;
    work[ring + 2 * i + 1] = b;
  }
  i16 last_position = 0;
  const auto w16 = static_cast<i16>(width);
  for (;;) {
    if (ran_out) return std::nullopt;
    i32 offset;
    i16 key;
    if (!bit()) {
      if (!bit()) {
        offset = work[wp - 2] == work[wp - 1] ? -2 : -4;
        key = -4;
      } else {
        offset = -w16;
        key = static_cast<i16>(-w16);
      }
    } else if (!bit()) {
      offset = -2 * w16;
      key = static_cast<i16>(-2 * w16);
    } else if (!bit()) {
      offset = -w16 + 1;
      key = static_cast<i16>(-w16 + 1);
    } else {
      offset = -w16 - 1;
      key = static_cast<i16>(-w16 - 1);
    }
    if (key == last_position) {
      for (;;) {
        const u8 first = colour(work[wp - 1]);
        const u8 second = colour(first);
        work[wp] = first;
        work[wp + 1] = second;
        wp += 2;
        if (wp == ring_end && !flush()) break;
        if (ran_out) return std::nullopt;
        if (!bit()) break;
      }
      if (lines_left == 0) break;
      last_position = 0;
      continue;
    }
    last_position = key;
    u32 units = 1;
    if (bit()) {
      int n = 1;
      while (bit() && !ran_out) ++n;
      units = (n < 32 ? u32{1} << n : 0) + bits(n);
    }
    if (ran_out) return std::nullopt;
    std::size_t src = static_cast<std::size_t>(static_cast<i32>(wp) + offset);
    bool done = false;
    for (u32 u = 0; u < units; ++u) {
      if (src < ring || src + 1 >= ring_end) return std::nullopt;
      const u8 p0 = work[src], p1 = work[src + 1];
      work[wp] = p0;
      work[wp + 1] = p1;
      wp += 2;
      src += 2;
      if (wp == ring_end) {
        if (!flush()) {
          done = true;
          break;
        }
        src -= 4 * width;
      }
    }
    if (done) break;
  }
  image.bytes_used = at;
  return image;
}

}  // namespace orv::test
