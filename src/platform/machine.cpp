#include "platform/machine.h"

namespace orv::platform {

Machine::Machine(u16 work_paragraphs) : memory(work_paragraphs), console(vga) {
  dos.SetReport(&report);
  dos.SetFileWorkHook([this] {
    if (host_) host_->FileWork(*this);
  });
}

void Machine::NameShownPicture(std::string_view path, Naming naming) {
  shown_.path = path;
  if (naming == Naming::kInTurn) ++shown_.turn;
  shown_.brought_back = naming == Naming::kBroughtBack;
  shown_.width = shown_.height = 0;
  ++shown_.generation;
}

void Machine::SizeShownPicture(u16 width, u16 height) {
  shown_.width = width;
  shown_.height = height;
  ++shown_.generation;
}

void Machine::SetVideoMode(u8 mode) {
  Activity();
  if (host_) host_->BeforeModeSet(*this);
  // Any mode other than the graphics mode is shown as the 80x25 text screen.
  vga.SetMode(mode == mode::kGraphics640x480 ? mode : mode::kText80x25);
  console.ModeChanged();
}

void Machine::WaitForKey() {
  // What the program wrote is on the terminal while it waits, the comment after a title
  // included, which no line end has sent yet.
  mirror.Flush();
  while (keyboard.Empty()) {
    if (!host_) EndProgram(0);  // nothing will ever type: the run is over
    host_->Wait(*this);
  }
}

// INT 16h reads the BIOS buffer itself: a scan code that DOS holds back for its next 06h call
// stays there.
u16 Machine::ReadKey() {
  Activity();
  WaitForKey();
  return keyboard.Pop();
}

u8 Machine::DirectConsoleInput() {
  if (pending_scan_code_ >= 0) {
    const u8 scan = static_cast<u8>(pending_scan_code_);
    pending_scan_code_ = -1;
    Activity();
    return scan;
  }
  if (keyboard.Empty()) {
    // Two empty polls in a row with nothing else done in between: the program is waiting.
    if (++empty_polls_ >= 2) {
      empty_polls_ = 0;
      WaitForKey();
    }
    return 0;
  }
  Activity();
  const u16 code = keyboard.Pop();
  const u8 character = static_cast<u8>(code);
  if (character == 0) pending_scan_code_ = code >> 8;
  return character;
}

void Machine::CharOut(u8 byte) {
  Activity();
  if (console_tap_) console_tap_->push_back(static_cast<char>(byte));
  console.Put(byte);
  mirror.Put(byte);
}

void Machine::WriteStandardOutput(std::string_view bytes) {
  Activity();
  if (console_tap_) console_tap_->append(bytes);
  for (char c : bytes) {
    console.Put(static_cast<u8>(c));
    mirror.Put(static_cast<u8>(c));
  }
  mirror.Flush();
}

void Machine::EndProgram(u8 code) {
  mirror.Flush();
  throw ProgramExit{code};
}

}  // namespace orv::platform
