#include "platform/terminal_mirror.h"

#include "platform/font.h"
#include "platform/sjis.h"

namespace orv::platform {
namespace {

inline constexpr u8 kSpace = 0x20;
inline constexpr std::string_view kRubOut = "\b \b";
inline constexpr u8 kTab = 0x09, kLineFeed = 0x0A, kCarriageReturn = 0x0D, kEscape = 0x1B, kDelete = 0x7F;
inline constexpr u8 kControlSequenceIntroducer = '[';
inline constexpr std::string_view kEraseDisplay = "\x1B[2J";
// A sequence longer than this is none that we know: what was read of it is dropped.
inline constexpr std::size_t kLongestEscape = 16;
// CharOut does not flush; held output goes out when it grows past this.
inline constexpr std::size_t kFlushThreshold = 4096;

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
inline constexpr char kSjisReplacement = '?';  // U+FFFD has no Shift-JIS form

bool IsParameterOrIntermediate(u8 b) { return b >= 0x20 && b <= 0x3F; }
bool IsFinalByte(u8 b) { return b >= 0x40 && b <= 0x7E; }
bool IsTrailByte(u8 b) { return b >= 0x40 && b <= 0xFC && b != kDelete; }
bool IsPassingControl(u8 b) { return b == kTab || b == kLineFeed || b == kCarriageReturn; }
bool IsControl(u8 b) { return b < 0x20 || b == kDelete; }
bool IsPrintableAscii(u8 b) { return b >= 0x20 && b < kDelete; }
bool IsHalfWidthKatakana(u8 b) { return b >= 0xA1 && b <= 0xDF; }

// Whether one converted character may reach a terminal: no C0 or C1 control, no DEL, no failed
// conversion. Some CP932 tables map 80h to U+0080, which a terminal would obey.
bool IsSafeUtf8(std::string_view text) {
  if (text.empty() || text == kReplacement) return false;
  const u8 first = static_cast<u8>(text[0]);
  if (first < 0x80) return !IsControl(first);
  // U+0080-U+009F is C2 80 .. C2 9F.
  return !(first == 0xC2 && text.size() >= 2 && static_cast<u8>(text[1]) <= 0x9F);
}

}  // namespace

void TerminalMirror::Put(u8 byte) {
  if (encoding_ == MirrorEncoding::kOff) return;
  if (line_input_ && escape_.empty() && lead_ < 0 && RubOut(byte)) return;
  if (!escape_.empty() && ContinueEscape(byte)) return;
  if (lead_ < 0 && byte == kEscape) {
    escape_.push_back(static_cast<char>(byte));
    return;
  }
  PutText(byte);
}

// BS, space, BS rubs out one cell, as the console line input writes it: a terminal does the same
// with it. A BS on its own is a control code like any other and never reaches the terminal.
bool TerminalMirror::RubOut(u8 byte) {
  const std::size_t held = rub_out_;
  if (byte == kRubOut[held]) {
    if (++rub_out_ < kRubOut.size()) return true;
    rub_out_ = 0;
    Emit(kRubOut);
    return true;
  }
  rub_out_ = 0;
  if (held == 2) PutText(kSpace);  // the space of a BS and space that no BS followed
  return false;
}

bool TerminalMirror::ContinueEscape(u8 byte) {
  escape_.push_back(static_cast<char>(byte));
  if (escape_.size() == 2) {
    if (byte == kControlSequenceIntroducer) return true;
    escape_.clear();  // ESC alone is dropped; the byte is text again
    return false;
  }
  if (IsParameterOrIntermediate(byte)) {
    if (escape_.size() > kLongestEscape) escape_.clear();
    return true;
  }
  const bool complete = IsFinalByte(byte);
  const bool erase = escape_ == kEraseDisplay;
  escape_.clear();
  if (erase) Emit("\n");
  return complete;
}

void TerminalMirror::PutText(u8 byte) {
  if (lead_ >= 0) {
    const char pair[2] = {static_cast<char>(lead_), static_cast<char>(byte)};
    lead_ = -1;
    if (IsTrailByte(byte)) {
      const std::string_view sjis(pair, 2);
      if (encoding_ == MirrorEncoding::kSjis) {
        Emit(sjis);
      } else {
        const std::string text = sjis::ToUtf8(sjis);
        Emit(IsSafeUtf8(text) ? std::string_view(text) : kReplacement);
      }
      return;
    }
    Emit(encoding_ == MirrorEncoding::kSjis ? std::string_view(&kSjisReplacement, 1) : kReplacement);
    if (byte == kEscape) {
      escape_.push_back(static_cast<char>(byte));
      return;
    }
  }
  if (font::IsLeadByte(byte)) {
    lead_ = byte;
    return;
  }
  if (IsPassingControl(byte) || IsPrintableAscii(byte)) {
    const char c = static_cast<char>(byte);
    Emit(std::string_view(&c, 1));
    return;
  }
  if (IsControl(byte)) return;
  if (encoding_ == MirrorEncoding::kSjis) {
    const char c = IsHalfWidthKatakana(byte) ? static_cast<char>(byte) : kSjisReplacement;
    Emit(std::string_view(&c, 1));
    return;
  }
  const char c = static_cast<char>(byte);
  const std::string text = IsHalfWidthKatakana(byte) ? sjis::ToUtf8(std::string_view(&c, 1)) : std::string();
  Emit(IsSafeUtf8(text) ? std::string_view(text) : kReplacement);
}

void TerminalMirror::Emit(std::string_view text) {
  if (text.empty()) return;
  pending_.append(text);
  at_line_start_ = text.back() == '\n';
  if (text.find('\n') != std::string_view::npos || pending_.size() >= kFlushThreshold) Flush();
}

void TerminalMirror::FinishLine() {
  if (encoding_ != MirrorEncoding::kOff && !at_line_start_) Emit("\n");
  Flush();
}

void TerminalMirror::Flush() {
  if (rub_out_ == 2) PutText(kSpace);
  rub_out_ = 0;
  if (pending_.empty()) return;
  if (sink_) sink_(pending_);
  pending_.clear();
}

}  // namespace orv::platform
