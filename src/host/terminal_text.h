#pragma once
// The text screen (mode 03h: the document pages, the usage text, a run-time error's screen) as
// the terminal's own text: every cell its character, in its attribute's colours, so that it reads
// in any terminal and can be selected and copied.
#include <string>

#include "host/terminal_picture.h"

namespace orv::host {

// Appends what draws the 80 x 25 cells of `vga`'s text screen, centred on a terminal of `size`
// (the columns and rows beyond it cut off), colours in 24-bit when `true_colour`, else the
// nearest of the 256.
void EncodeTextScreen(const platform::Vga& vga, const TerminalSize& size, bool true_colour, std::string& out);

}  // namespace orv::host
