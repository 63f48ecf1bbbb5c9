#include "docs/document_viewer.h"

#include "docs/code_addresses.h"
#include "platform/file_layer.h"

namespace orv::docs {
namespace {

using platform::Machine;
using platform::TextFile;

// A page holds this many counted rows; the line that would pass it waits for a key first.
constexpr i16 kRowsPerPage = 23;

// The rows a line takes on the 80-column text screen, as the page count reckons them: a line of
// exactly 80 bytes counts two.
i16 RowsOf(const LineString& line) {
  return static_cast<i16>(line.size() / platform::kTextColumns + 1);
}

// INT 16h 00h: the key only ends the wait; what it was does not matter.
void WaitKey(Machine& pc) { pc.ReadKey(); }

void EndOnError(Machine& pc, u16 error, platform::CodeAddress where) {
  if (error != platform::dos_error::kNone) platform::RuntimeError(pc, error, where);
}

bool AtEndOfText(Machine& pc, TextFile& document) {
  u16 error = platform::dos_error::kNone;
  const bool at_end = document.AtEnd(error);
  EndOnError(pc, error, code_address::kDocumentEndTest);
  return at_end;
}

void ShowPages(Machine& pc, TextFile& document) {
  i16 rows = 0;
  LineString line;
  while (!AtEndOfText(pc, document)) {
    EndOnError(pc, document.ReadLine(line), code_address::kDocumentReadLine);
    rows = static_cast<i16>(rows + RowsOf(line));
    if (rows > kRowsPerPage) {
      rows = 1;
      WaitKey(pc);
    }
    platform::WriteString(pc, line);
    platform::WriteLineEnd(pc);
  }
}

}  // namespace

void ShowDocument(Machine& pc, std::string_view document_name) {
  TextFile document(pc);
  // Most images have no document; that is no error.
  if (document.OpenForReading(document_name) != platform::dos_error::kNone) return;
  pc.SetVideoMode(platform::mode::kText80x25);
  ShowPages(pc, document);
  EndOnError(pc, document.Close(), code_address::kDocumentClose);
  WaitKey(pc);
  pc.SetVideoMode(platform::mode::kGraphics640x480);
}

}  // namespace orv::docs
