#pragma once
// The terminal taken over: raw input, the alternate screen, the cursor hidden, and standard
// error held back, so that its lines come after the screen is given back. Everything is put back
// as it was on every way out: the destructor, the end of the process, and any signal that ends
// it (a handler restores the terminal and raises the signal again, with the handling it had
// before). A stop (Ctrl+Z, SIGTSTP, SIGTTIN, SIGTTOU) gives the terminal back until the process
// continues in the foreground; it is then taken again and the screen is to be drawn anew. The
// giving back waits up to 5 seconds for a terminal that does not take its bytes, none for one
// that has gone.
#include <memory>
#include <string>
#include <string_view>

namespace orv::host {

class TerminalMode {
 public:
  // Takes over the terminal on standard output; nothing when that is no terminal or cannot be
  // put in raw mode (`problem` says why).
  static std::unique_ptr<TerminalMode> Take(std::string& problem);
  ~TerminalMode();
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;

  // The terminal, for reading and writing; writes never block.
  int Fd() const { return fd_; }
  // Readable when the terminal's size changed or it was taken again after a stop; Resized()
  // and TakenAnew() then say so once. Taken again, nothing of what was on it is left: what was
  // not sent of a frame must be dropped and everything drawn anew.
  int WakeFd() const;
  bool Resized();
  bool TakenAnew();
  // The terminal is ours now (not while the process is stopped or continued in the background).
  bool Held() const;
  // Stops the process as Ctrl+Z does in a terminal in its usual mode.
  void Suspend();

  // Bytes written just before the terminal is given back (deleting the pictures left on it);
  // at most a few hundred.
  void SetFarewell(std::string_view bytes);

  // Gives the terminal back now (idempotent; also what the signal handlers do).
  static void Restore();

 private:
  explicit TerminalMode(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace orv::host
