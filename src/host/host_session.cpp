#include "host/host_session.h"

#include <thread>

#include "host/terminal_sink.h"

namespace orv::host {

HostSession::HostSession(const HostOptions& options, std::unique_ptr<Display> window)
    : options_(options), window_(std::move(window)), pacer_(options.LineRate(window_ != nullptr)) {
  if (!options.snapshots_directory.empty()) series_.emplace(options.snapshots_directory);
  if (!options.snapshot_file.empty()) final_.emplace(options.snapshot_file);
}

std::string HostSession::Prepare() const { return series_ ? series_->Prepare() : std::string(); }

void HostSession::Finish(const platform::Machine& pc) {
  if (!final_) return;
  const std::string problem = final_->Write(pc);
  if (!problem.empty()) ReportProblem(problem);
}

void HostSession::Wait(platform::Machine& pc) {
  if (final_) final_->AtWait(pc);
  if (series_) {
    const std::string problem = series_->Write(pc);
    if (!problem.empty()) ReportProblem(problem);
  }
  OpenWindow(pc);
  if (window_) window_->Present(pc);
  if (TypeNextScriptedKey(pc)) return;
  if (!window_) pc.EndProgram(0);  // nobody else will type
  window_->WaitForKey(pc);
}

bool HostSession::TypeNextScriptedKey(platform::Machine& pc) {
  const std::vector<KeyStroke>& strokes = options_.keys.strokes;
  if (next_stroke_ >= strokes.size()) return false;
  for (u16 code : strokes[next_stroke_]) pc.keyboard.Push(code);
  ++next_stroke_;
  return true;
}

void HostSession::BeforeModeSet(platform::Machine& pc) {
  if (final_) final_->BeforeModeSet(pc);
  OpenWindow(pc);
}

// At the first mode set, or at a wait that comes before one: the usage text never opens a window.
void HostSession::OpenWindow(platform::Machine& pc) {
  if (!window_ || window_opened_) return;
  window_opened_ = true;
  // Text written so far (the usage, say) stays on the terminal as text; from here on the
  // console text is on the screen drawn there instead.
  const bool takes_terminal = window_->OwnsTerminal();
  if (takes_terminal) pc.mirror.Flush();
  if (window_->Open()) {
    if (takes_terminal) pc.mirror.SetEncoding(platform::MirrorEncoding::kOff);
    return;
  }
  window_.reset();
  pacer_ = LinePacer(options_.LineRate(false));
}

void HostSession::LinesDrawn(platform::Machine& pc, int lines) {
  OpenWindow(pc);
  if (!window_ && !pacer_.Paced()) return;
  const LinePacer::Clock::duration pause = pacer_.Account(lines, LinePacer::Clock::now());
  if (window_) {
    window_->PresentIfDue(pc);
    window_->Idle(pc, pause);
  } else if (pause > LinePacer::Clock::duration::zero()) {
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace orv::host
