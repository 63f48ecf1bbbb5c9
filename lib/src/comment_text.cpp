/*
 * Converts a comment between Shift-JIS and UTF-8, one character at a time. Both directions cut
 * characters off the front of a view, settle the line ends and feed a ByteOutput, which goes on
 * counting once the buffer is full. So one loop serves both to measure, with size 0, and to write.
 * Decoding replaces what may not pass, while encoding stops at the first character it cannot
 * store.
 */
#include "comment_text.h"

#include <string_view>

#include "platform/sjis.h"

namespace orv::lib {
namespace {

constexpr char16_t kCarriageReturn = u'\r';
constexpr char16_t kLineFeed = u'\n';
constexpr char16_t kTab = u'\t';
constexpr char16_t kFirstPrintable = 0x20;
constexpr char16_t kDelete = 0x7F;
constexpr char16_t kReplacement = 0xFFFD;
// The byte that ends a Pi comment, and the one that ends the header's filler after it.
constexpr char32_t kCommentEnd = 0x1A;
constexpr char32_t kFillerEnd = 0x00;

bool Passes(char16_t c) { return c == kLineFeed || c == kTab || (c >= kFirstPrintable && c != kDelete); }

// Bytes counted whole and kept as far as the buffer takes them and a NUL.
class ByteOutput {
 public:
  // One byte is held back for the NUL: size 7 keeps 6 bytes. Size 0 drops the buffer, so that
  // Finish writes no NUL either.
  ByteOutput(char* buffer, std::size_t size) : buffer_(size ? buffer : nullptr), room_(size ? size - 1 : 0) {}

  void Put(char b) {
    if (length_ < room_) buffer_[length_] = b;
    ++length_;
  }
  // The NUL after what was kept; the length of the whole text.
  std::size_t Finish() {
    if (buffer_) buffer_[length_ < room_ ? length_ : room_] = '\0';
    return length_;
  }

 private:
  char* buffer_;
  std::size_t room_;
  std::size_t length_ = 0;
};

// UTF-8 text into a ByteOutput.
class Utf8Output {
 public:
  Utf8Output(char* buffer, std::size_t size) : bytes_(buffer, size) {}

  void Put(char16_t c) {
    char bytes[3];
    const std::size_t n = platform::sjis::EncodeUtf8(c, bytes);
    for (std::size_t i = 0; i < n; ++i) bytes_.Put(bytes[i]);
  }
  std::size_t Finish() { return bytes_.Finish(); }

 private:
  ByteOutput bytes_;
};

}  // namespace

std::size_t CommentUtf8(const std::uint8_t* sjis, std::size_t sjis_size, char* buffer, std::size_t size) {
  Utf8Output out(buffer, size);
  std::string_view rest(reinterpret_cast<const char*>(sjis), sjis_size);
  bool after_cr = false;
  while (!rest.empty()) {
    const char16_t c = platform::sjis::NextCharacter(rest);
    const bool was_after_cr = after_cr;
    after_cr = c == kCarriageReturn;
    // The CR has already put out the line feed. This LF clears after_cr, so CR LF LF gives two
    // line feeds.
    if (c == kLineFeed && was_after_cr) continue;
    if (c == kCarriageReturn) {
      out.Put(kLineFeed);
    } else {
      out.Put(Passes(c) ? c : kReplacement);
    }
  }
  return out.Finish();
}

CommentShiftJisResult CommentShiftJis(std::string_view utf8, char* buffer, std::size_t size) {
  ByteOutput out(buffer, size);
  std::string_view rest = utf8;
  std::optional<CommentRefusal> refusal;
  // The loop moves rest only past accepted characters, so it still starts at the refused one: for
  // "ab" and 1Ah the offset is 3 - 1 = 2.
  const auto refuse = [&](pi_status status) { refusal = CommentRefusal{status, utf8.size() - rest.size()}; };
  while (!rest.empty() && !refusal) {
    std::string_view after = rest;
    const std::optional<std::uint32_t> c = platform::sjis::NextCodePoint(after);
    if (!c) {
      refuse(PI_NOT_UTF8);
    } else if (*c == kCommentEnd || *c == kFillerEnd) {
      refuse(PI_COMMENT_END);
    } else if (*c == kCarriageReturn || *c == kLineFeed) {
      out.Put('\r');
      out.Put('\n');
      if (*c == kCarriageReturn && !after.empty() && after.front() == '\n') after.remove_prefix(1);
    } else if (const std::optional<std::uint16_t> bytes = platform::sjis::EncodeCharacter(*c)) {
      // A double-byte character goes out lead byte first: 82A0h as 82h, A0h.
      if (*bytes > 0xFF) out.Put(static_cast<char>(*bytes >> 8));
      out.Put(static_cast<char>(*bytes & 0xFF));
    } else {
      refuse(PI_NO_SHIFT_JIS);
    }
    if (!refusal) rest = after;
  }
  // After a refusal the length counts just the bytes put out before it.
  return {out.Finish(), refusal};
}

}  // namespace orv::lib
