#pragma once
// The pixel stream's bits, most significant first, from the InputBuffer.
//
// The register holds up to 64 bits taken ahead from the buffer, but only bytes whose taking has
// no side effect (see InputBuffer::preload_limit). The buffer's last byte and the bytes past the
// data are taken one at a time, exactly when the stream reaches them, so a refill (and a failed
// read) happens where a reader of single bits would meet it, between the same two flushes.
//
// The decoding loop keeps the reader in registers: every operation is inlined, and the few
// out-of-line steps take and give the register by value, so that its address never escapes
// (every pixel store through a byte pointer would otherwise force it back to memory).
#include <bit>
#include <cstring>

#include "pi/input_buffer.h"

#define ORV_ALWAYS_INLINE [[gnu::always_inline]] inline

namespace orv::pi {

using u64 = std::uint64_t;

struct BitRegister {
  u64 bits;   // unread bits at the top
  int count;  // how many
};

// Takes bytes ahead, one at a time, up to the preload limit.
BitRegister PreloadBytes(InputBuffer& in, BitRegister r);
// The register is empty: bytes ahead if there are any, otherwise the next byte as it comes,
// with its refill or its zero past the data.
BitRegister TakeNextByte(InputBuffer& in, BitRegister r);

class BitReader {
 public:
  explicit BitReader(InputBuffer& in) : in_(in) {}

  // Called once per code: keeps the fast paths below almost always taken.
  ORV_ALWAYS_INLINE void Prime() {
    if (r_.count < 32) Preload();
  }
  ORV_ALWAYS_INLINE bool Has(int n) const { return r_.count >= n; }
  // The next n bits (1 to 32) without taking them; only when Has(n).
  ORV_ALWAYS_INLINE u32 Peek(int n) const { return static_cast<u32>(r_.bits >> (64 - n)); }
  ORV_ALWAYS_INLINE u64 Register() const { return r_.bits; }
  ORV_ALWAYS_INLINE void Skip(int n) {
    r_.bits <<= n;
    r_.count -= n;
  }

  ORV_ALWAYS_INLINE u32 Bit() {
    if (r_.count == 0) r_ = TakeNextByte(in_, r_);
    const u32 bit = static_cast<u32>(r_.bits >> 63);
    Skip(1);
    return bit;
  }
  // n bits (0 to 32) as a number, first bit highest.
  ORV_ALWAYS_INLINE u32 Bits(int n) {
    if (Has(n)) {
      // Two shifts, so that n = 0 gives 0 without a branch.
      const u32 v = static_cast<u32>((r_.bits >> (63 - n)) >> 1);
      Skip(n);
      return v;
    }
    u32 v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | Bit();
    return v;
  }

 private:
  ORV_ALWAYS_INLINE void Preload() {
    const u32 pos = in_.pos;
    if (pos + 8 > in_.preload_limit) {
      r_ = PreloadBytes(in_, r_);
      return;
    }
    // Eight bytes at once; the bits of a partly taken byte are ORed in again, equal, next time.
    u64 word;
    std::memcpy(&word, in_.base + pos, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    r_.bits |= word >> r_.count;
    in_.pos = pos + static_cast<u32>((63 - r_.count) >> 3);
    r_.count |= 56;
  }

  InputBuffer& in_;
  BitRegister r_{0, 0};
};

}  // namespace orv::pi
