#include "front/file_loop.h"

#include "display/palette.h"
#include "front/image_view.h"
#include "platform/file_layer.h"

namespace orv::front {
namespace {

// ESC "[2J" clears the screen and homes the cursor; the decoder writes the comment after the
// TAB. No line end: the comment, or the image, goes on from there.
void WriteTitleLine(platform::Machine& pc, std::string_view found_name) {
  platform::WriteString(pc, kEraseDisplay);
  platform::WriteString(pc, found_name);
  platform::WriteString(pc, kTitleSeparator);
}

}  // namespace

void ViewFiles(Program& program) {
  platform::Machine& pc = program.pc;
  const PathString search_name = program.settings.Pattern;
  const PathString dir = platform::SplitPath(search_name).dir;
  const u8 saved_mode = pc.GetVideoMode();
  pc.SetVideoMode(platform::mode::kGraphics640x480);

  platform::SearchRecord record;
  pc.dos.SetTransferRecord(&record);
  u16 error = pc.dos.FindFirst(search_name, kSearchAttributes);
  while (error == platform::dos_error::kNone) {
    WriteTitleLine(pc, record.name);
    PathString path = dir;
    path.Append(record.name);
    ViewImage(program, path);
    pc.dos.SetTransferRecord(&record);
    error = pc.dos.FindNext();
  }

  // Before any load this finds no palette and does nothing.
  if (program.settings.ViewFlags & view_flag::kWaitForKey) {
    display::SetBrightness(pc, static_cast<u8>(program.settings.EndBrightness));
  }
  pc.SetVideoMode(saved_mode);
}

}  // namespace orv::front
