#pragma once
// The run-time library over the DOS services: command-line parameters, the path split, text and
// untyped files, the standard output and input, and the run-time error report.
#include "platform/machine.h"

namespace orv::platform {

// Where a run-time error happened, as the report shows it: a stable value per call site.
struct CodeAddress {
  u16 segment;
  u16 offset;
};

// "Runtime error NNN at SSSS:OOOO." CR LF on the standard output, then the program ends with the
// error number as its exit code.
[[noreturn]] void RuntimeError(Machine& pc, u16 number, CodeAddress where);

inline constexpr u16 kDiskWriteError = 101;

int ParamCount(const Machine& pc);
std::string_view ParamStr(const Machine& pc, int n);  // 1-based, whole: a cut one names another file

// Directory up to and including the last '\', '/' or ':'; name up to the last '.' after it
// that is not the name's first character; extension from that '.' on. A Shift-JIS lead byte
// takes the next byte with it.
struct SplitParts {
  PathString dir;
  PathString name;
  PathString ext;
};
SplitParts SplitPath(std::string_view path);

// Standard output: bytes unchanged, each write on the screen at once.
void WriteString(Machine& pc, std::string_view text);
void WriteNumber(Machine& pc, long value);
void WriteLineEnd(Machine& pc);
// Standard input: one console line typed on the keyboard, echoed, with backspace; Enter ends it.
// The first bytes up to the string's size are kept.
template <std::size_t Max>
void ReadLine(Machine& pc, BoundedString<Max>& line);
void ReadConsoleLine(Machine& pc, char* into, std::size_t max, std::size_t& length);

template <std::size_t Max>
void ReadLine(Machine& pc, BoundedString<Max>& line) {
  char buffer[Max];
  std::size_t length = 0;
  ReadConsoleLine(pc, buffer, Max, length);
  line.Assign(std::string_view(buffer, length));
}

// A text file read line by line: CR ends a line (a LF right after it belongs to the line end),
// 1Ah or the physical end ends the text, at most 255 bytes of a line are returned.
class TextFile {
 public:
  explicit TextFile(Machine& pc) : pc_(pc) {}
  u16 OpenForReading(std::string_view name);
  u16 ReadLine(LineString& line);
  // True at the end of the file or at a 1Ah byte. Sets error on a failed read.
  bool AtEnd(u16& error);
  u16 Close();

 private:
  u16 Fill();
  Machine& pc_;
  u16 handle_ = 0;
  bool open_ = false;
  u8 buffer_[128];
  u16 position_ = 0;
  u16 filled_ = 0;
  bool physical_end_ = false;
};

// An untyped file with a record size of 1: all counts are byte counts.
class UntypedFile {
 public:
  explicit UntypedFile(Machine& pc) : pc_(pc) {}
  // A copy that never reached Commit (the program ended on the way) is removed at once.
  ~UntypedFile() {
    if (open_ && replacing_) Close();
  }
  UntypedFile(const UntypedFile&) = delete;
  UntypedFile& operator=(const UntypedFile&) = delete;
  u16 Reset(std::string_view name, u8 access_code);
  u16 Rewrite(std::string_view name);
  // Rewrite for a copy of `source`: the file is put in place by Commit; closed without it, it
  // is gone (Dos::CreateReplacement).
  u16 RewriteReplacing(std::string_view name, const UntypedFile& source);
  u16 Commit();
  u16 BlockRead(u8* into, u16 count, u16& moved);
  u16 BlockWrite(const u8* from, u16 count, u16& moved);
  u16 Close();
  u16 Handle() const { return handle_; }
  bool IsOpen() const { return open_; }

 private:
  Machine& pc_;
  u16 handle_ = 0;
  bool open_ = false;
  bool replacing_ = false;
};

}  // namespace orv::platform
