#pragma once
// Whoever takes a picture's rows from the library (a PNG file, a thumbnail, the page's Save
// PNG), and the decode that hands them over.
#include <string>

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

// The picture in `bytes` decoded into `consumer`, which hears of the header before the first
// row; PI_STOPPED when the consumer failed. `info` is filled as far as the header went.
pi_status DecodeInto(pi_decoder* decoder, const u8* bytes, std::size_t size, pi_info& info, RowConsumer& consumer);

// What a decode that is not PI_OK says: the library's words, and for a truncated picture how
// many of its lines were whole ("the file ends before the picture does (198 of 200 lines whole)").
std::string DecodeMessage(pi_status status, const pi_info& info);

}  // namespace orv::pi2png
