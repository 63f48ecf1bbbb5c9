#pragma once
// The decoder object behind the C API: a machine of its own, with a WorkArea of one segment,
// that runs the viewer's load over the caller's bytes into a row sink.
#include <memory>

#include "orvale/pi.h"
#include "platform/machine.h"

namespace orv::lib {

// What one load hands its rows to: the caller's buffer, the caller's function, or nothing
// (the header alone is read).
struct RowTarget {
  uint8_t* pixels = nullptr;
  size_t stride = 0;
  pi_row_function function = nullptr;
  void* user = nullptr;

  bool Rows() const { return pixels || function; }
};

class Decoder {
 public:
  Decoder();

  // Reads the header and, when `target` has a function, decodes every row into it.
  pi_status Run(const void* data, std::size_t size, pi_info& info, const RowTarget& target);

 private:
  platform::Machine pc_;
};

}  // namespace orv::lib

// The C type is the C++ object.
struct pi_decoder {
  orv::lib::Decoder decoder;
};
