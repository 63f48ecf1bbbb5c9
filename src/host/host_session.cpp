#include "host/host_session.h"

#include <algorithm>
#include <thread>

#include "host/keys/quit_keys.h"
#include "host/run_signals.h"
#include "host/standard_streams.h"
#include "host/window_title.h"

namespace orv::host {
namespace {

// A headless slideshow's sleep ends this soon after a signal comes.
constexpr std::chrono::milliseconds kSignalLook{50};

}  // namespace

HostSession::HostSession(const HostOptions& options, std::unique_ptr<Display> display, ScreenFileWriter write_screen)
    : options_(options),
      display_(std::move(display)),
      write_screen_(write_screen),
      pacer_(options.LineRate(display_ != nullptr)) {
  if (write_screen_ && !options.snapshots_directory.empty())
    series_.emplace(options.snapshots_directory, write_screen_);
  if (write_screen_ && !options.snapshot_file.empty()) final_.emplace(options.snapshot_file, write_screen_);
  if (display_) display_->Serve(this);
}

std::string HostSession::Prepare() const {
  if (!write_screen_ && (!options_.snapshots_directory.empty() || !options_.snapshot_file.empty()))
    return "--snapshot, --snapshots: snapshots are not written here";
  return series_ ? series_->Prepare() : std::string();
}

void HostSession::RunEnded(platform::Machine& pc, u8 exit_code) {
  if (display_) display_->RunEnded(pc);
  GiveBackTerminal(exit_code);
  Finish(pc);
}

void HostSession::Finish(const platform::Machine& pc) {
  if (final_) Snapshot(final_->Write(pc));
}

void HostSession::Snapshot(const std::optional<std::string>& problem) {
  if (!problem) return;
  snapshot_not_written_ = true;
  ReportProblem(*problem);
}

void HostSession::Wait(platform::Machine& pc) {
  waited_ = true;
  Check(pc);
  if (final_) final_->AtWait(pc);
  // A series going to an unwritable folder says so once, not at every wait.
  if (series_) {
    const std::optional<std::string> problem = series_->Write(pc);
    if (!series_reported_) Snapshot(problem);
    series_reported_ = series_reported_ || problem.has_value();
  }
  OpenDisplay(pc);
  Retitle(pc);
  if (display_) display_->Present(pc);
  if (TypeNextScriptedKey(pc)) return;
  if (options_.delay && AtPicture(pc)) return WaitOrTypeSpace(pc, *options_.delay);
  if (!display_) pc.EndProgram(0);  // nobody else will type
  display_->WaitForKey(pc);
}

// A picture's wait is the view's, in the graphics mode; the copy question's is a line input and
// a document page's is on the text screen: those wait for the user whatever the delay.
bool HostSession::AtPicture(const platform::Machine& pc) {
  return pc.vga.Mode() == platform::mode::kGraphics640x480 && !pc.AtLineInput();
}

// The slideshow goes on by itself unless the user typed first; a headless run sleeps the delay
// too, so that a series of snapshots is the slideshow as it was timed.
void HostSession::WaitOrTypeSpace(platform::Machine& pc, std::chrono::microseconds delay) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + delay;
  if (display_) {
    display_->WaitForKeyUntil(pc, deadline);
  } else {
    for (Clock::duration left = deadline - Clock::now(); left > Clock::duration::zero(); left = deadline - Clock::now()) {
      Check(pc);
      std::this_thread::sleep_for(std::min<Clock::duration>(left, kSignalLook));
    }
  }
  if (pc.keyboard.Empty()) Typed(pc, platform::key::kSpace);
}

bool HostSession::TypeNextScriptedKey(platform::Machine& pc) {
  const std::vector<KeyStroke>& strokes = options_.keys.strokes;
  if (next_stroke_ >= strokes.size()) return false;
  const KeyStroke& stroke = strokes[next_stroke_++];
  for (u16 code : stroke) Typed(pc, code);
  return true;
}

void HostSession::Typed(platform::Machine& pc, u16 code) {
  TypeKey(pc, code, options_.dos_keys, [&](int signal_number) { EndRun(pc, signal_number); });
}

void HostSession::Closed(platform::Machine& pc) { EndRun(pc, 0); }

void HostSession::Check(platform::Machine& pc) {
  if (const int signal_number = PendingEndingSignal()) EndRun(pc, signal_number);
}

void HostSession::EndRun(platform::Machine& pc, int signal_number) {
  ending_signal_ = signal_number;
  ended_by_host_ = true;
  if (starting_mode_ && pc.vga.Mode() != *starting_mode_) pc.SetVideoMode(*starting_mode_);
  pc.EndProgram(0);
}

void HostSession::BeforeModeSet(platform::Machine& pc) {
  if (!starting_mode_) starting_mode_ = pc.vga.Mode();
  if (final_) final_->BeforeModeSet(pc);
  OpenDisplay(pc);
  if (display_) display_->BeforeModeSet(pc);
}

// At the first mode set, or at a wait that comes before one: the usage text never opens a display.
void HostSession::OpenDisplay(platform::Machine& pc) {
  if (!display_ || display_opened_) return;
  display_opened_ = true;
  // Text written so far (the usage, say) stays on the terminal as text; from here on the
  // console text is on the screen drawn there instead, and only its last line is kept, for the
  // end of a run that the program ends with an error.
  const bool takes_terminal = display_->OwnsTerminal();
  if (takes_terminal) pc.mirror.Flush();
  if (display_->Open()) {
    if (takes_terminal) pc.mirror.SetSink([this](std::string_view text) { KeepLastLine(text); });
    return;
  }
  display_.reset();
  pacer_ = LinePacer(options_.LineRate(false));
}

// One title rule for every display: the window's title bar, the page's title and status line, the
// terminal's status line.
void HostSession::Retitle(const platform::Machine& pc) {
  if (!display_) return;
  const u32 generation = pc.ShownPictureFacts().generation;
  if (titled_generation_ != generation) {
    titled_generation_ = generation;
    picture_title_ = PictureWindowTitle(ShownPictureTitle(pc, picture_count_));
  }
  // While the copy question is open the title shows it with the answer as typed: on a wide
  // picture the screen has it off to the side, where it cannot be seen.
  std::string title = pc.AtLineInput() ? CopyQuestionTitle(pc.LineTyped()) : picture_title_;
  if (title == title_) return;
  title_ = std::move(title);
  display_->SetTitle(title_);
}

void HostSession::KeepLastLine(std::string_view text) {
  for (char c : text) {
    if (!line_ended_) last_line_.push_back(c);
    else {
      last_line_.assign(1, c);
      line_ended_ = false;
    }
    line_ended_ = c == '\n';
  }
}

void HostSession::GiveBackTerminal(u8 exit_code) {
  if (!display_ || !display_->OwnsTerminal()) return;
  display_.reset();
  if (exit_code != 0) WriteFully(kStandardOutput, last_line_);
}

void HostSession::LinesDrawn(platform::Machine& pc, int lines) {
  lines_drawn_ = true;
  Check(pc);
  OpenDisplay(pc);
  if (!display_ && !pacer_.Paced()) return;
  const LinePacer::Clock::duration pause = pacer_.Account(lines, LinePacer::Clock::now());
  if (display_) {
    Retitle(pc);
    display_->PresentIfDue(pc);
    display_->Idle(pc, pause);
  } else if (pause > LinePacer::Clock::duration::zero()) {
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace orv::host
