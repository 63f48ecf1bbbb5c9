#pragma once
// Text for the terminal that may hold bytes from outside (file names): nothing in it acts as a
// control code.
#include <string>
#include <string_view>

namespace orv::pi2png {

// Printable UTF-8 as it is; control characters (C0, DEL, C1) and bytes that are not UTF-8 as
// U+FFFD.
std::string TerminalSafe(std::string_view text);

}  // namespace orv::pi2png
