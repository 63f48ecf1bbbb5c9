#pragma once
// What the emulated PC runs on: at every wait the screen is shown or written out and the next
// key arrives, from the key script or from the display (the window, the terminal, the page). The
// session also owns, for every display it serves, the host's way of ending a run (quit keys,
// signals, a closed display), the display's opening at the first mode set and its title.
#include <memory>
#include <optional>

#include "host/display.h"
#include "host/host_options.h"
#include "host/line_pacer.h"
#include "host/png_file.h"
#include "host/snapshots.h"

namespace orv::host {

class HostSession : public platform::HostPort, public Display::Events {
 public:
  // `display` may be null: the run is headless. Snapshots are written by `write_screen`; a host
  // that has none (the page) writes no snapshots.
  HostSession(const HostOptions& options, std::unique_ptr<Display> display, ScreenFileWriter write_screen = WritePng);

  // Before the run: an error message for snapshots that cannot be written, or empty.
  std::string Prepare() const;
  // After the run, however it ended, given the program's exit code: the display shows the screen
  // as the program left it or gives the terminal back, and the final snapshot is written.
  void RunEnded(platform::Machine& pc, u8 exit_code);
  // Writes the final snapshot.
  void Finish(const platform::Machine& pc);

  void Wait(platform::Machine& pc) override;
  void BeforeModeSet(platform::Machine& pc) override;
  void LinesDrawn(platform::Machine& pc, int lines) override;
  // Between two blocks of a file (a long copy): a signal that has come ends the run here.
  void FileWork(platform::Machine& pc) override { Check(pc); }

  // A key typed by the user, in any display, or by the key script: quit keys end the run, the
  // others go into the keyboard buffer.
  void Typed(platform::Machine& pc, u16 code) override;
  [[noreturn]] void Closed(platform::Machine& pc) override;
  // Ends the run when SIGINT, SIGTERM or SIGHUP has come.
  void Check(platform::Machine& pc) override;

  // How many pictures the run was given, for the title's N/M.
  void CountPictures(std::size_t count) { picture_count_ = count; }

  bool HasDisplay() const { return display_ != nullptr; }
  // The run's display: null when the run is headless or its display could not be opened.
  Display* CurrentDisplay() const { return display_.get(); }
  // The signal that ended the run, or 0.
  int EndingSignal() const { return ending_signal_; }
  bool SnapshotNotWritten() const { return snapshot_not_written_; }
  // Whether any image line reached the screen: a run that showed nothing has none.
  bool ShowedAnything() const { return lines_drawn_; }
  // Whether the program ended by itself without ever waiting for a key: what it showed was gone
  // at once.
  bool NeverWaited() const { return !waited_ && !ended_by_host_; }

 private:
  bool TypeNextScriptedKey(platform::Machine& pc);
  static bool AtPicture(const platform::Machine& pc);
  void WaitOrTypeSpace(platform::Machine& pc, std::chrono::microseconds delay);
  void OpenDisplay(platform::Machine& pc);
  void Retitle(const platform::Machine& pc);
  void KeepLastLine(std::string_view text);
  // When the screen was drawn in the terminal: gives the terminal back and, when the program
  // ended with an error (the run-time error report), writes the console's last line there as the
  // mirror would have.
  void GiveBackTerminal(u8 exit_code);
  void Snapshot(const std::optional<std::string>& problem);
  // The run ends as the user asked: the video mode the program started in is set again (so
  // that a terminal gets its text screen back and the final snapshot keeps the picture).
  [[noreturn]] void EndRun(platform::Machine& pc, int signal_number);

  const HostOptions& options_;
  std::unique_ptr<Display> display_;
  bool display_opened_ = false;
  ScreenFileWriter write_screen_;
  LinePacer pacer_;
  std::optional<SnapshotSeries> series_;
  std::optional<FinalSnapshot> final_;
  std::size_t next_stroke_ = 0;
  std::optional<u8> starting_mode_;  // before the program's first mode set
  int ending_signal_ = 0;
  bool snapshot_not_written_ = false;
  bool series_reported_ = false;
  bool lines_drawn_ = false;
  bool waited_ = false;
  bool ended_by_host_ = false;  // a quit key, a signal, a closed display
  std::string last_line_;  // of the console text, while the terminal shows the screen
  bool line_ended_ = false;
  std::size_t picture_count_ = 0;
  std::optional<u32> titled_generation_;  // of the picture the title names
  std::string picture_title_;             // that picture's title
  std::string title_;                     // the title the display shows
};

}  // namespace orv::host
