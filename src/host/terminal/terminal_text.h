#pragma once
// The text screen (mode 03h: the document pages, the usage text, a run-time error's screen) as
// the terminal's own text: every cell its character, in its attribute's colours, so that it reads
// in any terminal and can be selected and copied.
#include <string>

#include "host/terminal/terminal_picture.h"
#include "platform/console.h"

namespace orv::host {

// Appends what draws the 80 x 25 cells of `vga`'s text screen, centred on a terminal of `size`
// (the columns and rows beyond it cut off), colours in 24-bit when `true_colour`, else the
// nearest of the 256.
void EncodeTextScreen(const platform::Vga& vga, const TerminalSize& size, bool true_colour, std::string& out);

// The console's latest row of text on the graphics screen (the title line with the name and
// comment; the copy question and the answer as it is typed) as a status line in the terminal's
// last row, under the picture: its end, where the typing is, when the row is too long.
void EncodeStatusLine(const platform::Console& console, const TerminalSize& size, std::string& out);

}  // namespace orv::host
