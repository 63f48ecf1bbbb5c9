#include "host/terminal/terminal_input.h"

#include <charconv>
#include <string>

#include "host/keys/key_table.h"
#include "host/keys/typed_text.h"

namespace orv::host {
namespace {

constexpr char kEscape = '\x1b';
constexpr char kBell = '\x07';
constexpr u8 kCtrlBackslash = 0x1C;
constexpr u8 kDelete = 0x7F;
// Answers longer than this are no answers of ours: dropped, so that noise cannot grow the buffer.
constexpr std::size_t kLongestString = 4096;
// CSI 27 ; modifier ; character ~: xterm's modifyOtherKeys form of a key with modifiers.
constexpr int kModifiedCharacter = 27;

// The marks of a bracketed paste around the pasted text.
constexpr std::string_view kPasteStart = "\x1b[200~", kPasteEnd = "\x1b[201~";
// Keys typed of one paste at most: far more than any answer the program keeps (79 characters);
// the rest of a larger paste is dropped, so that a paste cannot grow the keys held without end.
constexpr std::size_t kMostPastedKeys = 64 * 1024;

// The window-size reports of CSI 14 t and CSI 16 t.
constexpr int kTextAreaReport = 4;
constexpr int kCellReport = 6;
// The item of XTSMGRAPHICS that sixel pictures' largest size is.
constexpr int kSixelGraphics = 2;

TerminalEvent Keys(std::vector<u16> codes) { return {TerminalEvent::Kind::kKeys, std::move(codes), {}, {}}; }

// A key press from the key table as the keys event it types; nothing when the BIOS has no code
// for it (Ctrl+1).
void Type(std::optional<KeyPress> press, std::vector<TerminalEvent>& out) {
  if (!press) return;
  if (const std::optional<u16> code = BiosCode(*press)) out.push_back(Keys({*code}));
}

std::optional<KeyPress> WithModifiers(std::optional<KeyPress> press, const KeyState& modifiers) {
  if (press) press->state = Held(press->state, modifiers);
  return press;
}

// "1;5" → {1, 5}; an empty field counts as 0.
std::vector<int> Numbers(std::string_view text) {
  std::vector<int> numbers;
  while (true) {
    const std::size_t semicolon = text.find(';');
    const std::string_view field = text.substr(0, semicolon);
    int n = 0;
    std::from_chars(field.data(), field.data() + field.size(), n);
    numbers.push_back(n);
    if (semicolon == std::string_view::npos) break;
    text.remove_prefix(semicolon + 1);
  }
  return numbers;
}

bool IsCsiFinal(char c) { return c >= 0x40 && c <= 0x7E; }

// The key of a single byte, or of a character that kitty's or xterm's modified-key forms name:
// the control bytes of Backspace (DEL or BS), Tab, Enter and Escape their keys; other control
// bytes Ctrl with the key whose control character they are, as the BIOS gives them; ASCII its key
// on a US layout.
std::optional<KeyPress> PressForByte(u8 c) {
  if (const auto press = PressForTerminalSequence(std::string_view(reinterpret_cast<const char*>(&c), 1))) return press;
  return PressForCharacter(c);
}

std::optional<KeyPress> PressForCodePoint(int code_point) {
  if (code_point <= 0 || code_point >= 0x80) return std::nullopt;
  return PressForByte(static_cast<u8>(code_point));
}

// A key's CSI sequence, with xterm's modifier parameter: CSI number ; modifier ~ (CSI 23;2~ is
// Shift+F11), CSI 1 ; modifier letter (CSI 1;5C is Ctrl+Right); and the forms that name a
// character's key with its modifiers, xterm's CSI 27 ; modifier ; character ~ and kitty's
// CSI character ; modifier u.
void TypeCsiKey(char final, const std::vector<int>& numbers, bool bare, std::vector<TerminalEvent>& out) {
  const KeyState modifiers = StateForTerminalModifier(numbers.size() >= 2 ? numbers[1] : 1);
  if (final == '~' && numbers.size() == 3 && numbers[0] == kModifiedCharacter)
    return Type(WithModifiers(PressForCodePoint(numbers[2]), modifiers), out);
  if (final == 'u') return Type(WithModifiers(PressForCodePoint(numbers[0]), modifiers), out);
  if (numbers.size() > 2) return;
  std::string unmodified = "\x1b[";
  if (final == '~') {
    unmodified += std::to_string(numbers[0]);
  } else if (!bare && numbers[0] != 1) {
    return;
  }
  unmodified += final;
  Type(WithModifiers(PressForTerminalSequence(unmodified), modifiers), out);
}

// How many bytes at the end of `text` could be the start of `mark`, which is still to come.
std::size_t PartialMarkAtEnd(std::string_view text, std::string_view mark) {
  for (std::size_t n = std::min(text.size(), mark.size() - 1); n > 0; --n)
    if (mark.starts_with(text.substr(text.size() - n))) return n;
  return 0;
}

// Pasted text as the keys that type it: printable ASCII through its key, other characters as
// their Shift-JIS bytes. Control characters (line ends, Escape, Ctrl+C) are no text: dropped,
// so that a paste never presses a key; so is a character without a Shift-JIS form. Gives how
// many bytes were taken: an unfinished UTF-8 character at the end waits for the rest.
std::size_t PastedKeys(std::string_view text, std::vector<u16>& codes) {
  std::size_t at = 0;
  while (at < text.size()) {
    const u8 c = static_cast<u8>(text[at]);
    if (c < 0x80) {
      if (c >= 0x20 && c != kDelete) codes.push_back(KeyForCharacter(c));
      ++at;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(c);
    if (length == 0) {
      ++at;
      continue;
    }
    if (at + length > text.size()) break;
    if (auto wide = KeysForWideCharacter(text.substr(at, length))) codes.insert(codes.end(), wide->begin(), wide->end());
    at += length;
  }
  return at;
}

}  // namespace

void TerminalInput::Feed(std::string_view bytes, std::vector<TerminalEvent>& out) {
  pending_.append(bytes);
  while (!pending_.empty()) {
    const std::size_t taken = TakeOne(out, false);
    if (taken == 0) break;
    pending_.erase(0, taken);
  }
}

void TerminalInput::Expire(std::vector<TerminalEvent>& out) {
  while (Waiting()) pending_.erase(0, TakeOne(out, true));
}

bool TerminalInput::Waiting() const {
  if (pasting_) return !pending_.empty() && !kPasteEnd.starts_with(pending_);
  return !pending_.empty();
}

std::size_t TerminalInput::TakeOne(std::vector<TerminalEvent>& out, bool final) {
  if (pasting_) return TakePaste(out, final);
  if (pending_.starts_with(kPasteStart)) {
    pasting_ = true;
    pasted_ = 0;
    return kPasteStart.size();
  }
  const u8 c = static_cast<u8>(pending_[0]);
  if (c == static_cast<u8>(kEscape)) return TakeEscape(out, final);
  if (c >= 0x80) return TakeText(out, final);
  if (c == kCtrlBackslash) {
    out.push_back({TerminalEvent::Kind::kQuit, {}, {}, {}});
    return 1;
  }
  Type(PressForByte(c), out);
  return 1;
}

std::size_t TerminalInput::TakeEscape(std::vector<TerminalEvent>& out, bool final) {
  if (pending_.size() == 1) {
    if (!final) return 0;
    Type(PressForTerminalSequence(pending_.substr(0, 1)), out);
    return 1;
  }
  // Nothing came after ESC and one byte: Alt with that key, as terminals send it.
  if (pending_.size() == 2 && final && pending_[1] != kEscape && static_cast<u8>(pending_[1]) < 0x80) {
    Type(WithModifiers(PressForByte(static_cast<u8>(pending_[1])), {.alt = true}), out);
    return 2;
  }
  std::size_t taken = 0;
  switch (pending_[1]) {
    case '[':
      taken = TakeCsi(out);
      break;
    case 'O':
      if (pending_.size() < 3) break;
      Type(PressForTerminalSequence(pending_.substr(0, 3)), out);
      taken = 3;
      break;
    case 'P':  // DCS
    case '_':  // APC
    case ']':  // OSC
      taken = TakeControlString(out, pending_[1]);
      break;
    case kEscape:
      // Escape pressed twice, or Alt+Escape: the first one is a key of its own.
      Type(PressForTerminalSequence(pending_.substr(0, 1)), out);
      return 1;
    default:
      // Alt with a key, as terminals send it: ESC and the key's byte.
      if (static_cast<u8>(pending_[1]) < 0x80)
        Type(WithModifiers(PressForByte(static_cast<u8>(pending_[1])), {.alt = true}), out);
      return 2;
  }
  if (taken == 0 && final) return pending_.size();  // cut off: dropped
  return taken;
}

// DCS, APC and OSC strings, up to ST (ESC \) or, for OSC, BEL.
std::size_t TerminalInput::TakeControlString(std::vector<TerminalEvent>& out, char kind) {
  std::size_t end = 2;
  std::size_t terminator = 0;
  for (; end < pending_.size(); ++end) {
    if (pending_[end] == kBell && kind == ']') { terminator = 1; break; }
    if (pending_[end] == kEscape && end + 1 < pending_.size() && pending_[end + 1] == '\\') { terminator = 2; break; }
  }
  if (terminator == 0) return pending_.size() > kLongestString ? pending_.size() : 0;
  const std::string_view body = std::string_view(pending_).substr(2, end - 2);
  if (kind == 'P' && body.starts_with(">|"))
    out.push_back({TerminalEvent::Kind::kVersion, {}, {}, std::string(body.substr(2))});
  if (kind == '_' && body.starts_with("G")) {
    const std::size_t semicolon = body.find(';');
    const std::string_view message = semicolon == std::string_view::npos ? std::string_view() : body.substr(semicolon + 1);
    out.push_back({TerminalEvent::Kind::kGraphics, {}, {}, std::string(message)});
  }
  return end + terminator;
}

std::size_t TerminalInput::TakeCsi(std::vector<TerminalEvent>& out) {
  // ESC [ [ letter: the Linux console's function keys.
  if (pending_.size() >= 3 && pending_[2] == '[') {
    if (pending_.size() < 4) return 0;
    Type(PressForTerminalSequence(pending_.substr(0, 4)), out);
    return 4;
  }
  std::size_t end = 2;
  while (end < pending_.size() && !IsCsiFinal(pending_[end])) {
    if (end > kLongestString) return pending_.size();
    ++end;
  }
  if (end == pending_.size()) return 0;
  const char final = pending_[end];
  std::string_view parameters = std::string_view(pending_).substr(2, end - 2);
  const char prefix = parameters.empty() ? '\0' : parameters[0];
  const bool private_marker = prefix == '?' || prefix == '>' || prefix == '<' || prefix == '=';
  if (private_marker) parameters.remove_prefix(1);
  const std::vector<int> numbers = Numbers(parameters);
  const std::size_t taken = end + 1;
  if (final == 'S' && prefix == '?' && numbers.size() == 4 && numbers[0] == kSixelGraphics && numbers[1] == 0) {
    out.push_back({TerminalEvent::Kind::kSixelLimit, {}, {numbers[2], numbers[3]}, {}});
  } else if (final == 'c' && prefix == '?') {
    out.push_back({TerminalEvent::Kind::kDeviceAttributes, {}, numbers, {}});
  } else if (final == 't' && numbers.size() == 3 && !private_marker) {
    if (numbers[0] == kTextAreaReport) out.push_back({TerminalEvent::Kind::kTextAreaPixels, {}, {numbers[1], numbers[2]}, {}});
    if (numbers[0] == kCellReport) out.push_back({TerminalEvent::Kind::kCellPixels, {}, {numbers[1], numbers[2]}, {}});
  } else if (private_marker) {
    // some other answer: not a key
  } else {
    TypeCsiKey(final, numbers, parameters.empty(), out);
  }
  return taken;
}

// Pasted text up to the paste's end, or as much of it as has come; the end mark, when it is
// there, ends the paste.
std::size_t TerminalInput::TakePaste(std::vector<TerminalEvent>& out, bool final) {
  const std::size_t end = pending_.find(kPasteEnd);
  std::string_view text(pending_);
  if (end != std::string::npos) text = text.substr(0, end);
  else text.remove_suffix(PartialMarkAtEnd(text, kPasteEnd));
  std::vector<u16> codes;
  std::size_t taken = PastedKeys(text, codes);
  codes.resize(std::min(codes.size(), kMostPastedKeys - std::min(pasted_, kMostPastedKeys)));
  pasted_ += codes.size();
  if (!codes.empty()) out.push_back({TerminalEvent::Kind::kText, std::move(codes), {}, {}});
  // A character cut short stays so only when the paste has ended or nothing more came.
  if (end != std::string::npos || final) taken = text.size();
  if (end != std::string::npos) {
    pasting_ = false;
    taken += kPasteEnd.size();
  }
  return taken;
}

// A UTF-8 character typed on the host: the Shift-JIS bytes an input method delivers.
std::size_t TerminalInput::TakeText(std::vector<TerminalEvent>& out, bool final) {
  const std::size_t length = Utf8SequenceLength(static_cast<u8>(pending_[0]));
  if (length == 0) return 1;
  if (pending_.size() < length) return final ? pending_.size() : 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<u8>(pending_[i]) & 0xC0) != 0x80) return i;  // broken: dropped up to there
  if (auto codes = KeysForWideCharacter(std::string_view(pending_).substr(0, length))) out.push_back(Keys(std::move(*codes)));
  return length;
}

}  // namespace orv::host
