#pragma once
// The emulated PC as the program sees it: memory, the VGA, the keyboard, the DOS/V console and
// the DOS and BIOS services. The host it runs on plugs in through HostPort.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host_report.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/terminal_mirror.h"
#include "platform/vga.h"

namespace orv::platform {

class Machine;

// What the host does for the machine. All of it may be left alone by a test.
class HostPort {
 public:
  virtual ~HostPort() = default;
  // The program waits for a key: present the screen, then put keys into the buffer and return,
  // or end the run with Machine::EndProgram.
  virtual void Wait(Machine& pc) = 0;
  // A BIOS mode set is about to change the screen.
  virtual void BeforeModeSet(Machine&) {}
  // Image lines have reached video memory while a load runs (for pacing and presenting).
  virtual void LinesDrawn(Machine&, int) {}
  // A block of a file has been read or written (a copy of a large file takes many). The host
  // may end the run here with Machine::EndProgram, as at a wait: what the program has open
  // closes as it unwinds, and a copy not yet put in place is removed.
  virtual void FileWork(Machine&) {}
};

// State that a module of the system keeps between calls on one machine (the decoder keeps its
// last load). The machine holds it without knowing what it is, so that machines in several
// threads never share it.
class ModuleState {
 public:
  virtual ~ModuleState() = default;
};

// Thrown by EndProgram: the DOS program has ended with this exit code.
struct ProgramExit {
  u8 code;
};

// Runs code that may end the DOS program: its exit code when it did, nothing when it returned.
template <class F>
std::optional<u8> RunUntilEnd(F&& f) {
  try {
    f();
  } catch (const ProgramExit& e) {
    return e.code;
  }
  return std::nullopt;
}

class Machine {
 public:
  explicit Machine(u16 work_paragraphs = kDefaultWorkParagraphs);

  Memory memory;
  Vga vga;
  Keyboard keyboard;
  Console console;
  TerminalMirror mirror;
  Dos dos;
  HostReport report;  // lines for the host's standard error
  std::unique_ptr<ModuleState> module_state;  // the Pi decoder's, made at its first load

  void SetHost(HostPort* host) { host_ = host; }
  // The DOS command line: one Shift-JIS parameter each.
  void SetParameters(std::vector<std::string> parameters) { parameters_ = std::move(parameters); }
  const std::vector<std::string>& Parameters() const { return parameters_; }
  // Whether every parameter that is no option names one file exactly as it is written (no
  // extension rule, no wildcards): what a desktop hands over is files, not patterns.
  void SetExactNames(bool exact) { exact_names_ = exact; }
  bool ExactNames() const { return exact_names_; }

  // The picture on the screen, as the DOS path the program loads it from: the host names it in
  // its title bar. The program says so at each load: a view's first names its picture in turn,
  // 'B' names the one it brings back, and a view that shows its own again names it again.
  enum class Naming { kInTurn, kBroughtBack, kAgain };
  void NameShownPicture(std::string_view path, Naming naming = Naming::kAgain);
  // The picture's size, once its load has read it.
  void SizeShownPicture(u16 width, u16 height);
  std::string_view ShownPicture() const { return shown_.path; }
  struct PictureOnScreen {
    std::string path;
    u32 turn = 0;               // how many views have named a picture in turn: this one's place
    bool brought_back = false;  // an earlier view's, shown again by 'B'
    u16 width = 0, height = 0;  // 0 until its load has read them
    u32 generation = 0;         // changes with every naming and sizing
  };
  const PictureOnScreen& ShownPictureFacts() const { return shown_; }

  // True while the program reads a console line: the keys typed then are the line's, every one.
  bool AtLineInput() const { return line_input_; }
  // What has been typed of the console line being read (Shift-JIS), for a host to show where
  // the user looks; empty when none is read.
  std::string_view LineTyped() const { return line_typed_; }
  void NoteLineTyped(std::string_view typed) { line_typed_.assign(typed); }
  // Marks a console line being read, for as long as it lives.
  class LineInput {
   public:
    explicit LineInput(Machine& pc) : pc_(pc) { pc_.line_input_ = true; }
    ~LineInput() {
      pc_.line_input_ = false;
      pc_.line_typed_.clear();
    }
    LineInput(const LineInput&) = delete;
    LineInput& operator=(const LineInput&) = delete;

   private:
    Machine& pc_;
  };

  // CPU.
  void Cli() { interrupts_ = false; vga.Record({PortEvent::Kind::kCli, 0, 0}); }
  void Sti() { interrupts_ = true; vga.Record({PortEvent::Kind::kSti, 0, 0}); }
  bool InterruptsEnabled() const { return interrupts_; }
  void Out8(u16 port, u8 value) { Activity(); vga.Out8(port, value); }
  void Out16(u16 port, u16 value) { Activity(); vga.Out16(port, value); }
  u8 In8(u16 port) { Activity(); return vga.In8(port); }

  // BIOS INT 10h.
  u8 GetVideoMode() { Activity(); return vga.Mode(); }  // 0Fh
  void SetVideoMode(u8 mode);                            // 00h
  // BIOS INT 16h 00h: waits for a key and returns its code.
  u16 ReadKey();

  // DOS INT 21h.
  void CharOut(u8 byte);       // 02h
  u8 DirectConsoleInput();     // 06h with DL = FFh: a byte, or 0 when no key is waiting
  [[noreturn]] void EndProgram(u8 code);  // 4Ch
  // What handle 1 receives: the console and the terminal mirror.
  void WriteStandardOutput(std::string_view bytes);

  // The host's turn: image lines drawn during a load.
  void LinesDrawn(int lines) {
    Activity();
    if (host_) host_->LinesDrawn(*this, lines);
  }

  // Tests may collect every byte written to the console, exactly as the program wrote it.
  void TapConsole(std::string* into) { console_tap_ = into; }

  // Anything done on the machine other than an empty poll of the keyboard.
  void Activity() { empty_polls_ = 0; }

 private:
  void WaitForKey();

  HostPort* host_ = nullptr;
  std::vector<std::string> parameters_;
  bool exact_names_ = false;
  PictureOnScreen shown_;
  bool line_input_ = false;
  std::string line_typed_;
  bool interrupts_ = true;
  int empty_polls_ = 0;
  int pending_scan_code_ = -1;
  std::string* console_tap_ = nullptr;
};

}  // namespace orv::platform
