#pragma once
// One picture: to an indexed PNG beside it or where the caller says, or to a thumbnail. Every
// decode goes through liborvale-pi, on the caller's decoder.
#include <orvale/pi.h>

#include <optional>
#include <string>
#include <vector>

#include "pi2png/png_output.h"
#include "platform/host_files.h"
#include "safe_output/aside_file.h"
#include "safe_output/output_target.h"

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
  // What the output's name was when the run was planned, if it looked then: not looked at again
  // (what came there since is met when the PNG is put in place).
  std::optional<safe_output::Target> output_target;
};

inline constexpr char kStandardOutput[] = "-";
// pi2png's aside files (and its thumbnails'): a later run knows them by this.
inline constexpr char kTemporaryPrefix[] = ".pi2png-";

// The library's decoder for one thread's conversions, with the archives that thread reads from
// and what its pictures reuse one after the other: the input's bytes, the PNG writer's workspace,
// the output folder.
class Decoder {
 public:
  Decoder() : decoder_(pi_decoder_new()) {}
  ~Decoder() { pi_decoder_free(decoder_); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  // Null when there was no memory for one: each decode then makes its own, or says why not.
  pi_decoder* Get() const { return decoder_; }
  platform::HostFiles& Files() { return files_; }
  std::vector<u8>& Input() { return input_; }
  PngWorkspace& Png() { return png_; }
  safe_output::HeldFolder& OutputFolder() { return output_folder_; }

 private:
  pi_decoder* decoder_;
  platform::HostFiles files_;
  std::vector<u8> input_;
  PngWorkspace png_;
  safe_output::HeldFolder output_folder_;
};

// Written to a temporary name in the output's folder and renamed when whole, with the input's
// modification time and the permissions a new file gets (`file_mode`). An output that is no
// regular file after links is never replaced.
Outcome ConvertToPng(Decoder& decoder, const PngJob& job, unsigned file_mode);

// The thumbnail, written only once the picture has decoded whole, and never over the picture
// itself nor over a node that is no regular file. An empty output (the file a file manager made
// and holds) is written in place and stays empty on a failure; any other is replaced whole or
// left as it was.
Outcome MakeThumbnail(Decoder& decoder, const std::string& input, const std::string& output, int size);

}  // namespace orv::pi2png
