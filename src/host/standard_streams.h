#pragma once
// The terminal mirror's way out: the host's standard output.
#include <string>
#include <string_view>

namespace orv::host {

// Writes all of `bytes` to a file descriptor, through short writes and interruptions. A closed
// pipe or full disk loses the text, never the run.
void WriteFully(int fd, std::string_view bytes);

inline constexpr int kStandardOutput = 1;

}  // namespace orv::host

namespace orv::host {

// One line "orv: MESSAGE" on standard error. Control characters and bytes that are no UTF-8 in
// the message (it may quote a command-line argument) are shown as '?', so that they cannot drive
// the terminal.
void ReportProblem(std::string_view message);

// Whole UTF-8 characters other than controls pass; anything else is shown as '?'.
std::string Printable(std::string_view text);

}  // namespace orv::host
