#pragma once
// The pixel stream's bits, most significant first, from the InputBuffer.
//
// The register holds up to 64 bits taken ahead from the buffer, but only bytes whose taking has
// no side effect (see InputBuffer::preload_limit). The buffer's last byte and the bytes past the
// data are taken one at a time, exactly when the stream reaches them, so a refill (and a failed
// read) happens where a reader of single bits would meet it, between the same two flushes.
#include <bit>
#include <cstring>

#include "pi/input_buffer.h"

namespace orv::pi {

using u64 = std::uint64_t;

class BitReader {
 public:
  explicit BitReader(InputBuffer& in) : in_(in) {}

  // Called once per code: keeps the fast paths below almost always taken.
  void Prime() {
    if (count_ < 32) Preload();
  }
  bool Has(int n) const { return count_ >= n; }
  // The next n bits (1 to 32) without taking them; only when Has(n).
  u32 Peek(int n) const { return static_cast<u32>(acc_ >> (64 - n)); }
  u64 Register() const { return acc_; }
  void Skip(int n) {
    acc_ <<= n;
    count_ -= n;
  }

  u32 Bit() {
    if (count_ == 0) Fetch();
    const u32 bit = static_cast<u32>(acc_ >> 63);
    Skip(1);
    return bit;
  }
  // n bits (0 to 32) as a number, first bit highest.
  u32 Bits(int n) {
    if (n == 0) return 0;
    if (Has(n)) {
      const u32 v = Peek(n);
      Skip(n);
      return v;
    }
    u32 v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | Bit();
    return v;
  }

 private:
  void Preload() {
    const u8* base = in_.base;
    u32 pos = in_.pos;
    const u32 limit = in_.preload_limit;
    if (pos + 8 <= limit) {
      // Eight bytes at once; the bits of a partly taken byte are ORed in again, equal, next time.
      u64 word;
      std::memcpy(&word, base + pos, 8);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      acc_ |= word >> count_;
      pos += static_cast<u32>((63 - count_) >> 3);
      count_ |= 56;
    } else {
      acc_ &= Kept();
      while (count_ <= 56 && pos < limit) {
        acc_ |= static_cast<u64>(base[pos++]) << (56 - count_);
        count_ += 8;
      }
    }
    in_.pos = pos;
  }
  // The register is empty: take bytes ahead if we may, otherwise the next byte as it comes.
  void Fetch() {
    Preload();
    if (count_ > 0) return;
    acc_ = static_cast<u64>(NextByte(in_)) << 56;
    count_ = 8;
  }
  u64 Kept() const { return count_ == 0 ? 0 : ~u64{0} << (64 - count_); }

  InputBuffer& in_;
  u64 acc_ = 0;
  int count_ = 0;
};

}  // namespace orv::pi
