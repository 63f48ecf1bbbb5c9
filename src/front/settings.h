#pragma once
// The program-wide values: the Settings fixed by the command line, and the two strings that the
// view and the copy keep for the whole run.
#include <string>
#include <vector>

#include "platform/machine.h"

namespace orv::front {

namespace view_flag {
inline constexpr u16 kWaitForKey = 0x01;  // /k
inline constexpr u16 kClear = 0x02;       // /c
inline constexpr u16 kDocument = 0x04;    // /d
}  // namespace view_flag

// One non-option parameter as the file loop takes it: a pattern for the directory search, with
// its extension made ".pi", or with exact names a file shown under the name it has.
struct FilePattern {
  std::string name;  // Shift-JIS
  bool exact = false;
};

struct Settings {
  i16 Brightness = 100;
  i16 EndBrightness = 50;
  u16 ViewFlags = 0;
  u16 LoadFlags = 0x0F;
  i16 PosX = -1;
  i16 PosY = -1;
  // Every non-option parameter, in the order given: one run shows the matches of each in turn
  // (a shell hands over a wildcard as many names).
  std::vector<FilePattern> Patterns;
  u16 WorkArea = 0;       // paragraph address
  u16 WorkParagraphs = 0;
};

// Everything one run of the program keeps: the machine it runs on, the Settings, and the
// strings owned by the view and the copy.
struct Program {
  platform::Machine& pc;
  Settings settings;
  PathString CopyDestination;
  PathString PreviousImage;
};

// The program entry: reads the command line and runs the file loop. Returns when the program
// ends normally (exit code 0); other ends go through Machine::EndProgram.
void ProgramEntry(platform::Machine& pc);

}  // namespace orv::front
