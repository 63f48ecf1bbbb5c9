#pragma once
// What the terminal's detection asked, what came back and what it chose, for a user whose
// terminal gets the wrong pictures: ORV_TERMINAL_DEBUG=FILE writes it to FILE once the terminal is
// given back. The file must be new (it is created with mode 0600, never opened through a link, a
// device or a FIFO): a log of what a terminal answered is nobody else's to read, and a name that
// already exists is left as it is.
#include <optional>
#include <string>
#include <string_view>

#include "host/terminal/terminal_detect.h"

namespace orv::host {

class DetectionLog {
 public:
  // Keeps the lines only when ORV_TERMINAL_DEBUG names a file.
  DetectionLog();

  void Environment(const TerminalEnvironment& environment);
  void Noted(std::string_view line);
  void Asked(std::string_view query);
  void Answered(std::string_view bytes);
  void Chose(TerminalProtocol protocol, bool true_colour);

  // Writes the lines kept, if any; the line for the user when the file cannot be made.
  std::optional<std::string> WriteWhereAsked() const;

 private:
  void Line(std::string_view label, std::string_view bytes);

  std::string path_;
  std::string text_;
};

// Bytes as printable ASCII: ESC as \e, a backslash doubled, other controls and bytes beyond ASCII
// as \xHH.
std::string EscapedBytes(std::string_view bytes);

}  // namespace orv::host
