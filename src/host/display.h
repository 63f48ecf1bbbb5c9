#pragma once
// A place where the emulated screen is shown and keys come from: the window, the terminal or the
// web page. A headless run has none.
#include <chrono>
#include <memory>

#include "platform/machine.h"

namespace orv::host {

class Display {
 public:
  // What the display reports to the session it serves.
  class Events {
   public:
    virtual ~Events() = default;
    // A key the user typed (in BIOS form); the session's quit rule decides where it goes.
    virtual void Typed(platform::Machine& pc, u16 code) = 0;
    // The display was closed (the window, or the page that starts another run): the run ends.
    [[noreturn]] virtual void Closed(platform::Machine& pc) = 0;
    // A chance, while the display waits, to end the run on a signal that has come.
    virtual void Check(platform::Machine& pc) = 0;
  };

  virtual ~Display() = default;
  void Serve(Events* events) { events_ = events; }
  // At the program's first video mode set; false when the display could not be opened (the
  // reason has gone to standard error).
  virtual bool Open() = 0;
  // Shows the screen if it changed since it was last shown. The machine is the host's for the
  // moment: a window may hide the text cursor while it draws the cursor's off phase.
  virtual void Present(platform::Machine& pc) = 0;
  // Shows the screen if it changed and a frame is due at the display's rate.
  virtual void PresentIfDue(platform::Machine& pc) = 0;
  // Takes the host's events for up to `timeout`, sleeping while there are none: keys go to
  // Events::Typed; closing the display to Events::Closed.
  virtual void Idle(platform::Machine& pc, std::chrono::nanoseconds timeout) = 0;
  // Sleeps until a key is in the keyboard buffer.
  virtual void WaitForKey(platform::Machine& pc) = 0;
  // Sleeps until a key is in the keyboard buffer or the deadline has passed.
  virtual void WaitForKeyUntil(platform::Machine& pc, std::chrono::steady_clock::time_point deadline);
  // What the window's title bar says, when the display has one.
  virtual void SetTitle(std::string_view) {}
  // The display draws in the terminal the program runs in: the console text must not reach it
  // as text meanwhile.
  virtual bool OwnsTerminal() const { return false; }
  // A small window with this title and text and an OK button, which the user must see (a run
  // started from the desktop, whose standard error nobody reads); returns when it is dismissed.
  virtual void ShowMessage(std::string_view /*title*/, std::string_view /*text*/) {}
  // Just before the program sets a video mode, and when the run has ended: a display that stays
  // after the run (the page) keeps the screen as the program left it, as a final snapshot does.
  virtual void BeforeModeSet(platform::Machine& /*pc*/) {}
  virtual void RunEnded(platform::Machine& /*pc*/) {}

 protected:
  void Typed(platform::Machine& pc, u16 code) {
    if (events_) events_->Typed(pc, code);
    else pc.keyboard.Push(code);
  }
  [[noreturn]] void Closed(platform::Machine& pc) {
    if (events_) events_->Closed(pc);
    pc.EndProgram(0);
  }
  void Check(platform::Machine& pc) {
    if (events_) events_->Check(pc);
  }
  Events* ServedEvents() const { return events_; }

 private:
  Events* events_ = nullptr;
};

struct WindowOptions {
  int scale = 0;  // 0: the largest that fits the desktop, at most 2
  bool fullscreen = false;
  bool dos_keys = false;  // F11 is the program's key, not full screen
};

// The window of this run (SDL2, in the module lib/orvale/hosts/window.so): the module is loaded at
// the window's first need, and one that is missing, does not load or is built for another
// interface version makes Open fail with the reason on standard error.
std::unique_ptr<Display> MakeWindow(const WindowOptions& options);

// Whether the host has a display a window could open on.
bool DisplayAvailable();
// Whether standard input and output are both a terminal, which the terminal host can draw in.
bool TerminalAvailable();

}  // namespace orv::host
