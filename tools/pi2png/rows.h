#pragma once
// Whoever takes a picture's rows from the library: a PNG file, a thumbnail.
#include "pi2png/picture_info.h"

namespace orv::pi2png {

class RowConsumer {
 public:
  virtual ~RowConsumer() = default;
  // Before the first row: what the header says.
  virtual void Begin(const PictureInfo& info) = 0;
  // One row, from the top: `width` colour numbers 0 to 15.
  virtual void Row(const u8* colours) = 0;
  // The consumer cannot go on (its output failed): the decode ends at once.
  virtual bool Failed() const = 0;
};

}  // namespace orv::pi2png
