#pragma once
// The terminal taken over: raw input, the alternate screen, the cursor hidden, and standard
// error held back, so that its lines come after the screen is given back. Everything is put back
// as it was on every way out: the destructor, the end of the process, and any signal that ends
// it (a handler restores the terminal and raises the signal again).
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
  // Readable when the terminal's size changed; Resized() then says so once.
  int WakeFd() const;
  bool Resized();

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
