/*
 * Refills the register bytewise, falling back to NextByte only when nothing may be preloaded.
 */
#include "pi/bit_reader.h"

namespace orv::pi {
namespace {

// Prime leaves bits below the count; new bytes are ORed there. Zero stands apart: shifting by 64
// is undefined.
u64 Kept(BitRegister r) { return r.count == 0 ? 0 : r.bits & ~u64{0} << (64 - r.count); }

}  // namespace

BitRegister PreloadBytes(InputBuffer& in, BitRegister r) {
  r.bits = Kept(r);
  while (r.count <= 56 && in.pos < in.preload_limit) {
    r.bits |= static_cast<u64>(in.base[in.pos++]) << (56 - r.count);
    r.count += 8;
  }
  return r;
}

BitRegister TakeNextByte(InputBuffer& in, BitRegister r) {
  r = PreloadBytes(in, r);
  if (r.count > 0) return r;
  return {static_cast<u64>(NextByte(in)) << 56, 8};
}

}  // namespace orv::pi
