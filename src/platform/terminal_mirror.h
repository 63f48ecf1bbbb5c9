#pragma once
// The console text as the host's terminal sees it. Bytes that come from files must never reach
// the terminal as control codes: only printable text, TAB, CR and LF pass.
#include <functional>
#include <string>

#include "platform/types.h"

namespace orv::platform {

enum class MirrorEncoding { kUtf8, kSjis, kOff };

class TerminalMirror {
 public:
  using Sink = std::function<void(std::string_view)>;

  void SetEncoding(MirrorEncoding encoding) { encoding_ = encoding; }
  MirrorEncoding Encoding() const { return encoding_; }
  void SetSink(Sink sink) { sink_ = std::move(sink); }

  // One byte of console output, as the program wrote it. ESC "[2J" becomes a line break.
  void Put(u8 byte);
  // Sends what is held back (an incomplete double-byte character stays held).
  void Flush();
  // At the end of the run: a line end unless the terminal is at the start of a line already,
  // then everything held back, so that the shell's prompt starts on a line of its own.
  void FinishLine();
  // While a console line is typed, its rub-outs (BS, space, BS) reach the terminal as they are,
  // so that a corrected answer reads as the console shows it. Nothing else is written then but
  // the typed characters; at any other time a BS, like every control code, is dropped.
  void SetLineInput(bool typing) { line_input_ = typing; }

 private:
  // Feeds a byte to an escape sequence in progress; false when the byte is not part of it.
  bool ContinueEscape(u8 byte);
  // Feeds a byte to a rub-out (BS, space, BS) in progress; false when the byte is not part of it.
  bool RubOut(u8 byte);
  void Emit(std::string_view text);
  void PutText(u8 byte);

  MirrorEncoding encoding_ = MirrorEncoding::kUtf8;
  Sink sink_;
  std::string escape_;   // an escape sequence being recognised
  int lead_ = -1;        // a Shift-JIS lead byte waiting for its trail byte
  std::string pending_;  // output not yet handed to the sink
  bool at_line_start_ = true;  // the last text emitted ended a line, or there was none
  std::size_t rub_out_ = 0;  // bytes of a rub-out seen so far
  bool line_input_ = false;
};

}  // namespace orv::platform
