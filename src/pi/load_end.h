#pragma once
// The one way a load ends from deep inside the decoding loop: the line output after the image's
// last line (result 0) and the input buffer after a failed read (its DOS error code) both call
// AbandonLoad, and the load that is running (LoadImage, LoadImageInto) returns that result.
// Nothing of the decoding loop runs after it.
//
// It is a jump back to where the load started, not an exception: a small picture loads in a few
// microseconds, and unwinding the decoder's frames took more than that, with an allocation for
// the exception. So no frame between the start of a load and AbandonLoad owns anything with a
// destructor: they hold views, the ring, the reader and rows of bytes, and a line sink's Flush
// keeps to the same. An exception that is not the load's end (a host ending the program while
// lines are drawn) still unwinds through all of them as before.
#include <csetjmp>

#include "platform/types.h"

namespace orv::platform {
class Machine;
}

namespace orv::pi {

// Where the running load started, and the result it ends with.
struct LoadStart {
  std::jmp_buf at;
  volatile i16 result = 0;  // set after the setjmp, so read back from memory
};

[[noreturn]] void AbandonLoad(platform::Machine& pc, i16 result);

}  // namespace orv::pi
