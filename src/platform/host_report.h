#pragma once
// Lines for the host's standard error: what the run passed over or could not do, in the host's
// own words (English, host paths as the user gave them). The DOS program never sees them; the
// screen and the terminal mirror stay as they are. The host decides where the lines go (written
// at once, or held until a terminal it has taken over is given back) and turns "any line was
// written" into the exit status.
#include <functional>
#include <string>
#include <string_view>

namespace orv::platform {

class HostReport {
 public:
  using Sink = std::function<void(std::string_view line)>;

  void SetSink(Sink sink) { sink_ = std::move(sink); }

  // One line, without the program's name and without a line end; the text is the caller's to
  // make safe for a terminal (names sanitised as the mirror does).
  void Add(std::string_view line) {
    any_ = true;
    if (sink_) sink_(line);
  }
  bool Any() const { return any_; }

 private:
  Sink sink_;
  bool any_ = false;
};

}  // namespace orv::platform
