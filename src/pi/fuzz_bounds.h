#pragma once
// The fuzz build counts the decoder's steps (position codes, literal pairs and copied units), so
// that a fuzz target can hold every load to a bound set by its file's size and its image's
// pixels. In every other build the count compiles to nothing.
#include <cstdint>

#ifdef ORV_FUZZ_BOUNDS
namespace orv::pi::fuzz_bounds {
inline std::uint64_t steps = 0;
}  // namespace orv::pi::fuzz_bounds
#define ORV_DECODER_STEPS(n) (::orv::pi::fuzz_bounds::steps += (n))
#else
#define ORV_DECODER_STEPS(n) static_cast<void>(0)
#endif
