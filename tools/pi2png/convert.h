#pragma once
// One picture: to an indexed PNG beside it or where the caller says, or to a thumbnail. Every
// decode runs on the caller's machine, in its default WorkArea.
#include <string>

#include "pi2png/png_output.h"
#include "platform/machine.h"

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
  std::string output;  // kStandardOutput: the PNG goes to standard output
  bool force = false;  // an existing output is replaced
  PngSettings png;
};

inline constexpr char kStandardOutput[] = "-";
// pi2png's aside files (and its thumbnails'): a later run knows them by this.
inline constexpr char kTemporaryPrefix[] = ".pi2png-";

// A machine ready for conversions: default WorkArea, nothing on the terminal.
std::unique_ptr<platform::Machine> ConversionMachine();

// Written to a temporary name in the output's folder and renamed when whole, with the input's
// modification time and the permissions a new file gets (`file_mode`). An output that is no
// regular file after links is never replaced.
Outcome ConvertToPng(platform::Machine& pc, const PngJob& job, unsigned file_mode);

// The thumbnail, written only once the picture has decoded whole, and never over the picture
// itself nor over a node that is no regular file. An empty output (the file a file manager made
// and holds) is written in place and stays empty on a failure; any other is replaced whole or
// left as it was.
Outcome MakeThumbnail(platform::Machine& pc, const std::string& input, const std::string& output, int size);

}  // namespace orv::pi2png
