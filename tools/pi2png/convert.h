#pragma once
// One picture: to an indexed PNG beside it or where the caller says, or to a thumbnail. Every
// decode goes through liborvale-pi, on the caller's decoder.
#include <orvale/pi.h>

#include <string>

#include "pi2png/png_output.h"

namespace orv::pi2png {

enum class Status {
  kConverted,
  kTruncated,  // written at full height, but the file ended before its last line: a failure
  kFailed,     // nothing written
};

struct Outcome {
  Status status = Status::kConverted;
  std::string message;  // why, for kTruncated and kFailed: "not a Pi file"
};

struct PngJob {
  std::string input;   // host paths, as the user gave them
  std::string output;
  bool force = false;  // an existing output is replaced
  PngSettings png;
};

// Where a temporary file is while it is written, so that a signal that ends the run can remove
// it; the caller keeps one slot per thread.
class TempSlot {
 public:
  virtual ~TempSlot() = default;
  virtual void Set(const std::string* path) = 0;  // null: none
};

// The library's decoder for one thread's conversions.
class Decoder {
 public:
  Decoder() : decoder_(pi_decoder_new()) {}
  ~Decoder() { pi_decoder_free(decoder_); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  // Null when there was no memory for one: each decode then makes its own, or says why not.
  pi_decoder* Get() const { return decoder_; }

 private:
  pi_decoder* decoder_;
};

// Written to a temporary name in the output's folder and renamed when whole, with the input's
// modification time and the permissions a new file gets (`file_mode`).
Outcome ConvertToPng(Decoder& decoder, const PngJob& job, unsigned file_mode, TempSlot* slot);

// The thumbnail written into `output` in place (created or truncated): file managers read it
// back through the handle they hold. A picture that does not decode whole leaves `output`
// empty, or absent when it was not there.
Outcome MakeThumbnail(Decoder& decoder, const std::string& input, const std::string& output, int size);

}  // namespace orv::pi2png
