#include "host/terminal/terminal_input.h"

#include <charconv>

#include "host/keys/named_keys.h"
#include "host/keys/typed_text.h"
#include "platform/keyboard.h"

namespace orv::host {
namespace {

namespace key = platform::key;

constexpr char kEscape = '\x1b';
constexpr char kBell = '\x07';
constexpr u8 kDelete = 0x7F;   // what the Backspace key sends in most terminals
constexpr u8 kCtrlBackslash = 0x1C;
constexpr u8 kNul = 0x00;
// Answers longer than this are no answers of ours: dropped, so that noise cannot grow the buffer.
constexpr std::size_t kLongestString = 4096;
// The marks of a bracketed paste around the pasted text.
constexpr std::string_view kPasteStart = "\x1b[200~", kPasteEnd = "\x1b[201~";
// Keys typed of one paste at most: far more than any answer the program keeps (79 characters);
// the rest of a larger paste is dropped, so that a paste cannot grow the keys held without end.
constexpr std::size_t kMostPastedKeys = 64 * 1024;

// CSI sequences that end in a letter: the cursor keys, Home and End, and F1-F4 as xterm sends
// them with a modifier.
struct LetterKey {
  char final;
  NamedKey key;
};
constexpr LetterKey kCsiLetters[] = {
    {'A', NamedKey::kUp}, {'B', NamedKey::kDown}, {'C', NamedKey::kRight}, {'D', NamedKey::kLeft},
    {'H', NamedKey::kHome}, {'F', NamedKey::kEnd}, {'P', NamedKey::kF1}, {'Q', NamedKey::kF2},
    {'R', NamedKey::kF3}, {'S', NamedKey::kF4},
};
// SS3 (ESC O) keys: the same letters, as terminals send them in application mode.
constexpr LetterKey kSs3Letters[] = {
    {'A', NamedKey::kUp}, {'B', NamedKey::kDown}, {'C', NamedKey::kRight}, {'D', NamedKey::kLeft},
    {'H', NamedKey::kHome}, {'F', NamedKey::kEnd}, {'P', NamedKey::kF1}, {'Q', NamedKey::kF2},
    {'R', NamedKey::kF3}, {'S', NamedKey::kF4}, {'M', NamedKey::kEnter},
};
// The Linux console's F1-F5: ESC [ [ A to E.
constexpr LetterKey kLinuxFunctionKeys[] = {
    {'A', NamedKey::kF1}, {'B', NamedKey::kF2}, {'C', NamedKey::kF3}, {'D', NamedKey::kF4}, {'E', NamedKey::kF5},
};

// CSI number ~ keys (VT220 and xterm).
struct TildeKey {
  int number;
  NamedKey key;
};
constexpr TildeKey kTildeKeys[] = {
    {1, NamedKey::kHome},    {2, NamedKey::kInsert},   {3, NamedKey::kDelete}, {4, NamedKey::kEnd},
    {5, NamedKey::kPageUp},  {6, NamedKey::kPageDown}, {7, NamedKey::kHome},   {8, NamedKey::kEnd},
    {11, NamedKey::kF1},     {12, NamedKey::kF2},      {13, NamedKey::kF3},    {14, NamedKey::kF4},
    {15, NamedKey::kF5},     {17, NamedKey::kF6},      {18, NamedKey::kF7},    {19, NamedKey::kF8},
    {20, NamedKey::kF9},     {21, NamedKey::kF10},     {23, NamedKey::kF11},   {24, NamedKey::kF12},
};

// The window-size reports of CSI 14 t and CSI 16 t.
constexpr int kTextAreaReport = 4;
constexpr int kCellReport = 6;
// The item of XTSMGRAPHICS that sixel pictures' largest size is.
constexpr int kSixelGraphics = 2;

std::optional<NamedKey> FindLetter(const auto& table, char final) {
  for (const LetterKey& k : table)
    if (k.final == final) return k.key;
  return std::nullopt;
}

TerminalEvent Keys(std::vector<u16> codes) { return {TerminalEvent::Kind::kKeys, std::move(codes), {}, {}}; }
TerminalEvent Key(NamedKey k) { return Keys({BiosCode(k)}); }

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
      if (c >= 0x20 && c != kDelete)
        if (const std::optional<u16> code = key::ForCharacter(c)) codes.push_back(*code);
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

// The key of a single byte: ASCII through its US-layout key, control characters as the BIOS
// gives them with Ctrl, except DEL, which is what a terminal's Backspace key sends.
std::optional<u16> KeyForByte(u8 c) {
  if (c == kNul) return std::nullopt;
  if (c == kDelete) return key::kBackspace;
  // Ctrl with ] ^ _ types nothing in the window either.
  if (c > kCtrlBackslash && c < 0x20) return std::nullopt;
  return key::ForCharacter(c);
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
  if (const std::optional<u16> code = KeyForByte(c)) out.push_back(Keys({*code}));
  return 1;
}

std::size_t TerminalInput::TakeEscape(std::vector<TerminalEvent>& out, bool final) {
  if (pending_.size() == 1) {
    if (!final) return 0;
    out.push_back(Key(NamedKey::kEscape));
    return 1;
  }
  std::size_t taken = 0;
  switch (pending_[1]) {
    case '[':
      taken = TakeCsi(out);
      break;
    case 'O':
      if (pending_.size() < 3) break;
      if (const auto k = FindLetter(kSs3Letters, pending_[2])) out.push_back(Key(*k));
      taken = 3;
      break;
    case 'P':  // DCS
    case '_':  // APC
    case ']':  // OSC
      taken = TakeControlString(out, pending_[1]);
      break;
    case kEscape:
      // Escape pressed twice, or Alt+Escape: the first one is a key of its own.
      out.push_back(Key(NamedKey::kEscape));
      return 1;
    default:
      // Alt with a key: the window types nothing for Alt combinations either.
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
    if (const auto k = FindLetter(kLinuxFunctionKeys, pending_[3])) out.push_back(Key(*k));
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
  } else if (final == '~') {
    for (const TildeKey& k : kTildeKeys)
      if (k.number == numbers[0]) out.push_back(Key(k.key));
  } else if (const auto k = FindLetter(kCsiLetters, final)) {
    // Without parameters, or "1;modifier": the key, whatever the modifiers.
    if (parameters.empty() || (numbers.size() == 2 && numbers[0] == 1)) out.push_back(Key(*k));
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
