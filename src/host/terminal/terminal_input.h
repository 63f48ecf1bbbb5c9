#pragma once
// What the terminal sends, as the BIOS keyboard buffer receives it: characters, the escape
// sequences of the named keys in their CSI and SS3 forms, UTF-8 text as Shift-JIS, a bracketed
// paste as text, and apart from the keys the terminal's answers to the host's questions, which
// never reach the program.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace orv::host {

struct TerminalEvent {
  enum class Kind {
    kKeys,              // key codes that arrive together: one key, or a double-byte character
    kText,              // pasted text: each character's key codes, to be typed as text (no quit key)
    kQuit,              // Ctrl+\: the run ends, whatever the program is doing
    kDeviceAttributes,  // the answer to CSI c; `numbers` are its attributes
    kVersion,           // the answer to XTVERSION; `text` names the terminal
    kGraphics,          // an answer of the kitty graphics protocol; `text` is its message
    kTextAreaPixels,    // CSI 4 ; height ; width t
    kCellPixels,        // CSI 6 ; height ; width t
    kSixelLimit,        // CSI ? 2 ; 0 ; width ; height S: the largest sixel picture
  };
  Kind kind;
  std::vector<u16> codes;  // kKeys
  std::vector<int> numbers;
  std::string text;

  bool operator==(const TerminalEvent&) const = default;
};

class TerminalInput {
 public:
  using Clock = std::chrono::steady_clock;
  // An Escape with nothing after it for this long is the Escape key, not the start of a sequence.
  static constexpr auto kLoneEscape = std::chrono::milliseconds(50);

  // Bytes as read from the terminal; the events they complete are appended to `out`.
  void Feed(std::string_view bytes, std::vector<TerminalEvent>& out);
  // Nothing more came for kLoneEscape: a pending Escape is the key, anything else unfinished
  // is dropped.
  void Expire(std::vector<TerminalEvent>& out);
  // An unfinished sequence is waiting for more bytes (within a paste, only the paste's end
  // waits: nothing of it expires).
  bool Waiting() const;

 private:
  // Takes one event's bytes from the front of pending_; 0 when they are not all there yet.
  std::size_t TakeOne(std::vector<TerminalEvent>& out, bool final);
  std::size_t TakeEscape(std::vector<TerminalEvent>& out, bool final);
  std::size_t TakeControlString(std::vector<TerminalEvent>& out, char kind);
  std::size_t TakeCsi(std::vector<TerminalEvent>& out);
  std::size_t TakeText(std::vector<TerminalEvent>& out, bool final);
  std::size_t TakePaste(std::vector<TerminalEvent>& out, bool final);

  std::string pending_;
  bool pasting_ = false;  // between the terminal's marks of a paste's start and end
  std::size_t pasted_ = 0;  // keys typed of this paste
};

}  // namespace orv::host
