#pragma once
// The one way a load ends from deep inside the decoding loop: the line output after the image's
// last line (result 0) and the input buffer after a failed read (its DOS error code) both throw
// this, and only LoadImage catches it. Nothing of the decoding loop runs after the throw.
#include "platform/types.h"

namespace orv::pi {

struct LoadAbandoned {
  i16 result;
};

[[noreturn]] inline void AbandonLoad(i16 result) { throw LoadAbandoned{result}; }

}  // namespace orv::pi
