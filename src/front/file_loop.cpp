#include "front/file_loop.h"

#include "display/palette.h"
#include "front/image_view.h"
#include "front/load_report.h"
#include "platform/file_layer.h"

namespace orv::front {
namespace {

// ESC "[2J" clears the screen and homes the cursor; the decoder writes the comment after the
// TAB. No line end: the comment, or the image, goes on from there. One write for the three, so
// that the terminal gets the title in one piece.
void WriteTitleLine(platform::Machine& pc, std::string_view found_name) {
  BoundedString<kEraseDisplay.size() + kPathMax + kTitleSeparator.size()> title(kEraseDisplay);
  title.Append(found_name);
  title.Append(kTitleSeparator);
  platform::WriteString(pc, title);
}

// Every match of one pattern under its title; a word to the host when there is none.
void ViewMatches(Program& program, std::string_view pattern) {
  platform::Machine& pc = program.pc;
  if (pattern.size() > kPathMax) return ReportNoMatch(pc, pattern);  // cut, it would be another
  const PathString search_name(pattern);
  const PathString dir = platform::SplitPath(search_name).dir;
  platform::SearchRecord record;
  record.opens_each_found = true;  // each is shown, so opened, as soon as it is found
  pc.dos.SetTransferRecord(&record);
  u16 error = pc.dos.FindFirst(search_name, kSearchAttributes);
  // A folder that is not there is what the user must hear of, not the pattern made of it.
  if (error == platform::dos_error::kPathNotFound && !dir.empty()) ReportNoFolder(pc, dir);
  else if (error != platform::dos_error::kNone) ReportNoMatch(pc, search_name);
  while (error == platform::dos_error::kNone) {
    WriteTitleLine(pc, record.name);
    PathString path = dir;
    path.Append(record.name);
    ViewImage(program, path);
    pc.dos.SetTransferRecord(&record);
    error = pc.dos.FindNext();
  }
}

// An exact name is shown as it is, under the title its name part gives; its load reports a
// file that is not there.
void ViewNamedFile(Program& program, std::string_view name) {
  if (name.size() > kPathMax) {  // cut, it would name another file: its load cannot find it
    ReportLoadFailure(program.pc, platform::dos_error::kPathNotFound);
    return ReportLoadFailureToHost(program.pc, name, platform::dos_error::kPathNotFound);
  }
  const PathString path(name);
  WriteTitleLine(program.pc, path.View().substr(platform::SplitPath(path).dir.size()));
  ViewImage(program, path);
}

}  // namespace

// One mode set, one end brightness and one restore for the whole run, whatever the number of
// patterns; PreviousImage carries over from one pattern to the next.
void ViewFiles(Program& program) {
  platform::Machine& pc = program.pc;
  const u8 saved_mode = pc.GetVideoMode();
  pc.SetVideoMode(platform::mode::kGraphics640x480);

  for (const FilePattern& pattern : program.settings.Patterns) {
    if (pattern.exact) ViewNamedFile(program, pattern.name);
    else ViewMatches(program, pattern.name);
  }

  // Before any load this finds no palette and does nothing.
  if (program.settings.ViewFlags & view_flag::kWaitForKey) {
    display::SetBrightness(pc, static_cast<u8>(program.settings.EndBrightness));
  }
  pc.SetVideoMode(saved_mode);
}

}  // namespace orv::front
