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
  explicit BitReader(InputBuffer& in) : in_(in) { Load(); }

  // Called once per code: tops the register up to 56 bits or more, so that the fast paths below
  // are always taken. It does so unconditionally, without a test of the bit count, which would
  // follow the codes' lengths and guess wrong every few codes; only the preload limit is tested,
  // and that test goes one way for thousands of bytes.
  ORV_ALWAYS_INLINE void Prime() {
    if (next_ > last_word_) [[unlikely]] {
      Store();
      r_ = PreloadBytes(in_, r_);
      Load();
      return;
    }
    // Eight bytes at once; the bits of a partly taken byte are ORed in again, equal, next time.
    u64 word;
    std::memcpy(&word, next_, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    r_.bits |= word >> r_.count;
    next_ += static_cast<u32>((63 - r_.count) >> 3);
    r_.count |= 56;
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
    if (r_.count == 0) {
      Store();
      r_ = TakeNextByte(in_, r_);
      Load();
    }
    const u32 bit = static_cast<u32>(r_.bits >> 63);
    Skip(1);
    return bit;
  }
  // Around a call that does not read: the read position goes back to the InputBuffer and comes
  // again after, so that the decoder need not keep it, with its base and limit, in registers the
  // call must preserve.
  ORV_ALWAYS_INLINE void Park() const { Store(); }
  ORV_ALWAYS_INLINE void Resume() { Load(); }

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
  // The read position and the preload limit live in registers while the decoder runs: the
  // InputBuffer is memory that every pixel store might alias. They go back before, and come
  // again after, every step that takes bytes the slow way (and may refill the buffer). Both are
  // held as pointers, the limit as the last place a word of eight bytes may be taken from, so
  // that the buffer's base needs no register of its own in the decoding loop (measured: a
  // register more for the decoder's own state there makes a photograph's load 3 % faster).
  ORV_ALWAYS_INLINE void Load() {
    next_ = in_.base + in_.pos;
    last_word_ = in_.base + in_.preload_limit - 8;
  }
  ORV_ALWAYS_INLINE void Store() const { in_.pos = static_cast<u32>(next_ - in_.base); }

  InputBuffer& in_;
  BitRegister r_{0, 0};
  const u8* next_;
  const u8* last_word_;
};

}  // namespace orv::pi
