#pragma once
// The two kinds of snapshot: one PNG at every wait into a directory, and the last screen shown,
// written when the run ends.
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace orv::host {

// DIR/0001.png, DIR/0002.png, ...: one per wait.
class SnapshotSeries {
 public:
  explicit SnapshotSeries(std::string directory) : directory_(std::move(directory)) {}

  // Creates the directory when it is missing; an error message, or empty.
  std::string Prepare() const;
  // Why the snapshot could not be written, or nothing.
  std::optional<std::string> Write(const platform::Machine& pc);

 private:
  std::string directory_;
  int written_ = 0;
};

// The screen as it was at the last wait or just before the last change of video mode,
// whichever came later; the screen at the end when neither happened.
class FinalSnapshot {
 public:
  explicit FinalSnapshot(std::string path) : path_(std::move(path)) {}

  void AtWait(const platform::Machine& pc) { Keep(pc); }
  void BeforeModeSet(const platform::Machine& pc) { Keep(pc); }
  // Why the snapshot could not be written, or nothing.
  std::optional<std::string> Write(const platform::Machine& pc);

  const std::vector<u8>& Kept() const { return kept_; }

 private:
  void Keep(const platform::Machine& pc);

  std::string path_;
  std::vector<u8> kept_;
};

}  // namespace orv::host
