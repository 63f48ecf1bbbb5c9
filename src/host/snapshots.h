#pragma once
// The two kinds of snapshot: one file at every wait into a directory, and the last screen shown,
// written when the run ends. The file's format is the host's (PNG where libpng is; the page has
// no files to write, and no snapshots).
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace orv::host {

// Writes a screen image, row after row of RGB triplets, to the named path: why it could not, or
// nothing. WritePng is one.
using ScreenFileWriter = std::optional<std::string> (*)(const std::string& path, const u8* rgb, int width, int height);

// DIR/0001.png, DIR/0002.png, ...: one per wait.
class SnapshotSeries {
 public:
  SnapshotSeries(std::string directory, ScreenFileWriter write) : directory_(std::move(directory)), write_(write) {}

  // Creates the directory when it is missing; an error message, or empty.
  std::string Prepare() const;
  // Why the snapshot could not be written, or nothing.
  std::optional<std::string> Write(const platform::Machine& pc);

 private:
  std::string directory_;
  ScreenFileWriter write_;
  int written_ = 0;
};

// The screen as it was at the last wait or just before the last change of video mode,
// whichever came later; the screen at the end when neither happened.
class FinalSnapshot {
 public:
  FinalSnapshot(std::string path, ScreenFileWriter write) : path_(std::move(path)), write_(write) {}

  void AtWait(const platform::Machine& pc) { Keep(pc); }
  void BeforeModeSet(const platform::Machine& pc) { Keep(pc); }
  // Why the snapshot could not be written, or nothing.
  std::optional<std::string> Write(const platform::Machine& pc);

  const std::vector<u8>& Kept() const { return kept_; }

 private:
  void Keep(const platform::Machine& pc);

  std::string path_;
  ScreenFileWriter write_;
  std::vector<u8> kept_;
};

}  // namespace orv::host
