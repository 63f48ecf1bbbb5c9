#pragma once
// What the emulated PC runs on: at every wait the screen is shown or written out and the next
// key arrives, from the key script or from the window.
#include <memory>
#include <optional>

#include "host/display.h"
#include "host/host_options.h"
#include "host/line_pacer.h"
#include "host/snapshots.h"

namespace orv::host {

class HostSession : public platform::HostPort {
 public:
  // `window` may be null: the run is headless.
  HostSession(const HostOptions& options, std::unique_ptr<Display> window);

  // Before the run: an error message for an unusable snapshot directory, or empty.
  std::string Prepare() const;
  // After the run, however it ended: writes the final snapshot.
  void Finish(const platform::Machine& pc);

  void Wait(platform::Machine& pc) override;
  void BeforeModeSet(platform::Machine& pc) override;
  void LinesDrawn(platform::Machine& pc, int lines) override;

  bool Windowed() const { return window_ != nullptr; }

 private:
  bool TypeNextScriptedKey(platform::Machine& pc);
  void OpenWindow(platform::Machine& pc);

  const HostOptions& options_;
  std::unique_ptr<Display> window_;
  bool window_opened_ = false;
  LinePacer pacer_;
  std::optional<SnapshotSeries> series_;
  std::optional<FinalSnapshot> final_;
  std::size_t next_stroke_ = 0;
};

}  // namespace orv::host
