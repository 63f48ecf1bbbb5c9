#include "platform/file_layer.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace orv::platform {
namespace {

constexpr u8 kCarriageReturn = 0x0D;
constexpr u8 kLineFeed = 0x0A;
constexpr u8 kBackspace = 0x08;
constexpr u8 kEscape = 0x1B;
constexpr u8 kEndOfText = 0x1A;  // Ctrl-Z: the end of a DOS text file
constexpr u8 kFirstPrintable = 0x20;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kRubOut = "\b \b";

bool IsLeadByte(u8 b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(u8 b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

bool IsPathSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The byte count of the last character of a typed line: a lead byte with its trail is one.
std::size_t LastCharacterLength(const char* line, std::size_t length) {
  std::size_t last = 0;
  for (std::size_t i = 0; i < length; i += last) {
    last = (IsLeadByte(static_cast<u8>(line[i])) && i + 1 < length) ? 2 : 1;
  }
  return last;
}

void RubOutLastCharacter(Machine& pc, const char* line, std::size_t& length) {
  const std::size_t cells = LastCharacterLength(line, length);
  length -= cells;
  for (std::size_t i = 0; i < cells; ++i) pc.WriteStandardOutput(kRubOut);
  pc.NoteLineTyped(std::string_view(line, length));
}

}  // namespace

[[noreturn]] void RuntimeError(Machine& pc, u16 number, CodeAddress where) {
  char report[48];
  const int n = std::snprintf(report, sizeof report, "Runtime error %03u at %04X:%04X.\r\n", number,
                              where.segment, where.offset);
  pc.WriteStandardOutput(std::string_view(report, static_cast<std::size_t>(n)));
  pc.EndProgram(static_cast<u8>(number));
}

int ParamCount(const Machine& pc) { return static_cast<int>(pc.Parameters().size()); }

std::string_view ParamStr(const Machine& pc, int n) {
  const auto& parameters = pc.Parameters();
  if (n < 1 || n > static_cast<int>(parameters.size())) return {};
  return parameters[static_cast<std::size_t>(n - 1)];
}

SplitParts SplitPath(std::string_view path) {
  std::size_t dir_end = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsLeadByte(static_cast<u8>(path[i]))) {
      ++i;  // its trail byte, whatever it is, belongs to the character
    } else if (IsPathSeparator(path[i])) {
      dir_end = i + 1;
    }
  }
  const std::string_view rest = path.substr(dir_end);
  // The name ends at its last '.' that is not its first character: my.photo.pi is my.photo and
  // .pi, .hidden has no extension. A '.' is never a trail byte.
  std::size_t dot = rest.rfind('.');
  if (dot == 0) dot = std::string_view::npos;
  SplitParts parts;
  parts.dir.Assign(path.substr(0, dir_end));
  parts.name.Assign(rest.substr(0, dot));
  if (dot != std::string_view::npos) parts.ext.Assign(rest.substr(dot));
  return parts;
}

void WriteString(Machine& pc, std::string_view text) { pc.WriteStandardOutput(text); }

void WriteNumber(Machine& pc, long value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  pc.WriteStandardOutput(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void WriteLineEnd(Machine& pc) { pc.WriteStandardOutput(kLineEnd); }

namespace {

// The terminal mirror passes the line's rub-outs while it is typed, whatever ends the typing.
class TypedLine {
 public:
  explicit TypedLine(Machine& pc) : pc_(pc) { pc_.mirror.SetLineInput(true); }
  ~TypedLine() { pc_.mirror.SetLineInput(false); }
  TypedLine(const TypedLine&) = delete;
  TypedLine& operator=(const TypedLine&) = delete;

 private:
  Machine& pc_;
};

}  // namespace

void ReadConsoleLine(Machine& pc, char* into, std::size_t max, std::size_t& length) {
  const Machine::LineInput line_input(pc);
  const TypedLine typing(pc);
  length = 0;
  bool refusing_trail = false;  // a lead byte that did not fit takes its trail byte with it
  bool cut_reported = false;
  for (;;) {
    const u8 c = static_cast<u8>(pc.ReadKey());
    const bool was_refusing = refusing_trail;
    refusing_trail = false;
    if (c == kCarriageReturn) break;
    if (c == kBackspace) {
      if (length > 0) RubOutLastCharacter(pc, into, length);
      continue;
    }
    if (c == kEscape) {
      while (length > 0) RubOutLastCharacter(pc, into, length);
      continue;
    }
    if (c < kFirstPrintable) continue;  // extended keys (byte 0) and other control keys
    if (was_refusing && IsTrailByte(c)) continue;
    const bool pair_in_progress = length > 0 && LastCharacterLength(into, length) == 1 &&
                                  IsLeadByte(static_cast<u8>(into[length - 1]));
    const std::size_t room_needed = (IsLeadByte(c) && !pair_in_progress) ? 2 : 1;
    if (length + room_needed > max) {
      refusing_trail = IsLeadByte(c) && !pair_in_progress;
      // The buffer is full: DOS refuses the key. The host says so once a line: what the user
      // typed or pasted on is not what the program goes on with.
      if (!cut_reported) pc.report.Add("the line typed is cut to its first " + std::to_string(max) + " bytes, all the program keeps");
      cut_reported = true;
      continue;
    }
    into[length++] = static_cast<char>(c);
    pc.WriteStandardOutput(std::string_view(reinterpret_cast<const char*>(&c), 1));
    pc.NoteLineTyped(std::string_view(into, length));
  }
  pc.WriteStandardOutput(kLineEnd);
}

// Names go to the file services whole: a name cut short would name some other file.

// --- TextFile ---

u16 TextFile::OpenForReading(std::string_view name) {
  if (open_) Close();
  const DosResult<u16> opened = pc_.dos.Open(name, access::kReadOnly);
  if (!opened.ok()) return opened.error;
  handle_ = opened.value;
  open_ = true;
  position_ = filled_ = 0;
  physical_end_ = false;
  return dos_error::kNone;
}

u16 TextFile::Fill() {
  const DosResult<u16> read = pc_.dos.Read(handle_, buffer_, sizeof buffer_);
  if (!read.ok()) return read.error;
  position_ = 0;
  filled_ = read.value;
  physical_end_ = filled_ == 0;
  return dos_error::kNone;
}

bool TextFile::AtEnd(u16& error) {
  error = dos_error::kNone;
  if (!open_) {
    error = dos_error::kInvalidHandle;
    return true;
  }
  if (position_ == filled_ && (error = Fill()) != dos_error::kNone) return true;
  return physical_end_ || buffer_[position_] == kEndOfText;
}

u16 TextFile::ReadLine(LineString& line) {
  line.Clear();
  u16 error = dos_error::kNone;
  while (!AtEnd(error)) {
    const u8 b = buffer_[position_++];
    if (b == kCarriageReturn) {
      // The LF of a CR LF pair belongs to the line end; it may lie in the next fill.
      if (!AtEnd(error) && buffer_[position_] == kLineFeed) ++position_;
      return error;
    }
    line.Append(static_cast<char>(b));  // past kLineMax bytes the rest of the line is skipped
  }
  return error;
}

u16 TextFile::Close() {
  if (!open_) return dos_error::kInvalidHandle;
  open_ = false;
  return pc_.dos.Close(handle_);
}

// --- UntypedFile ---

u16 UntypedFile::Reset(std::string_view name, u8 access_code) {
  if (open_) Close();
  const DosResult<u16> opened = pc_.dos.Open(name, access_code);
  if (!opened.ok()) return opened.error;
  handle_ = opened.value;
  open_ = true;
  return dos_error::kNone;
}

u16 UntypedFile::Rewrite(std::string_view name) {
  if (open_) Close();
  replacing_ = false;
  const DosResult<u16> created = pc_.dos.Create(name);
  if (!created.ok()) return created.error;
  handle_ = created.value;
  open_ = true;
  return dos_error::kNone;
}

u16 UntypedFile::RewriteReplacing(std::string_view name, const UntypedFile& source) {
  if (open_) Close();
  const DosResult<u16> created = pc_.dos.CreateReplacement(name, source.handle_);
  if (!created.ok()) return created.error;
  handle_ = created.value;
  open_ = true;
  replacing_ = true;
  return dos_error::kNone;
}

u16 UntypedFile::Commit() {
  if (!open_) return dos_error::kInvalidHandle;
  open_ = false;
  replacing_ = false;
  return pc_.dos.Commit(handle_);
}

u16 UntypedFile::BlockRead(u8* into, u16 count, u16& moved) {
  moved = 0;
  if (!open_) return dos_error::kInvalidHandle;
  const DosResult<u16> read = pc_.dos.Read(handle_, into, count);
  moved = read.value;
  return read.error;
}

u16 UntypedFile::BlockWrite(const u8* from, u16 count, u16& moved) {
  moved = 0;
  if (!open_) return dos_error::kInvalidHandle;
  const DosResult<u16> written = pc_.dos.Write(handle_, from, count);
  moved = written.value;
  return written.error;
}

u16 UntypedFile::Close() {
  if (!open_) return dos_error::kInvalidHandle;
  open_ = false;
  replacing_ = false;
  return pc_.dos.Close(handle_);
}

}  // namespace orv::platform
