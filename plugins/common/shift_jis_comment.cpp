#include "common/shift_jis_comment.h"

#include <iconv.h>
#include <orvale/pi.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

namespace orv::plugins {
namespace {

// The byte that ends a Pi comment, and the one that ends the header's filler: neither can stand
// inside the comment.
constexpr char32_t kCommentEnd = 0x1A;
constexpr char32_t kFillerEnd = 0x00;
constexpr char32_t kLineFeed = 0x0A;
constexpr char32_t kCarriageReturn = 0x0D;
// The most characters one message names; the rest are counted.
constexpr std::size_t kNamedAtMost = 8;

// glibc's CP932 is the table the viewer's own Shift-JIS conversion is made from.
class Utf8ToCp932 {
 public:
  Utf8ToCp932() : cd_(iconv_open("CP932", "UTF-8")) {}
  ~Utf8ToCp932() {
    if (Usable()) iconv_close(cd_);
  }
  Utf8ToCp932(const Utf8ToCp932&) = delete;
  Utf8ToCp932& operator=(const Utf8ToCp932&) = delete;
  bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // One character's UTF-8 bytes: its Shift-JIS bytes, or nothing when it has no such form.
  std::optional<std::string> Convert(std::string_view character) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[8];
    char* in = const_cast<char*>(character.data());
    std::size_t in_left = character.size();
    char* out = buffer;
    std::size_t out_left = sizeof buffer;
    if (iconv(cd_, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(out - buffer));
  }

 private:
  iconv_t cd_;
};

struct Character {
  char32_t code;
  std::string_view bytes;
};

// The UTF-8 sequence at `at`, or nothing when it is not one (a stray, short or overlong
// sequence, a surrogate, beyond U+10FFFF).
std::optional<Character> NextCharacter(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return Character{lead, text.substr(at, 1)};
  int length = 0;
  char32_t code = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (int i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return Character{code, text.substr(at, static_cast<std::size_t>(length))};
}

// Characters that would move or hide text around them are named by number alone.
bool ShownAsItself(char32_t code) {
  if (code < 0xA0 || (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E)) return false;
  return !(code >= 0x2066 && code <= 0x2069) && code != 0xFEFF;
}

std::string Named(const Character& c) {
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(c.code));
  if (!ShownAsItself(c.code)) return number;
  return std::string(c.bytes) + " (" + number + ")";
}

CommentProblem Unmappable(const std::vector<Character>& characters) {
  std::string message = "the comment holds characters that Shift-JIS cannot hold: ";
  for (std::size_t i = 0; i < characters.size() && i < kNamedAtMost; ++i) {
    if (i) message += ", ";
    message += Named(characters[i]);
  }
  if (characters.size() > kNamedAtMost) message += " and " + std::to_string(characters.size() - kNamedAtMost) + " more";
  return {message};
}

}  // namespace

std::variant<CommentBytes, CommentProblem> ShiftJisComment(std::string_view utf8) {
  Utf8ToCp932 converter;
  if (!converter.Usable()) return CommentProblem{"this system's iconv has no CP932 conversion"};
  CommentBytes out;
  std::vector<Character> unmappable;
  std::set<char32_t> seen;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto c = NextCharacter(utf8, at);
    if (!c) return CommentProblem{"the comment is not UTF-8 text"};
    at += c->bytes.size();
    if (c->code == kCommentEnd || c->code == kFillerEnd)
      return CommentProblem{"the comment holds the control character " + Named(*c) + ", which a Pi header cannot"};
    if (c->code == kLineFeed) {
      out.sjis += "\r\n";
      continue;
    }
    if (c->code == kCarriageReturn) {
      out.sjis += "\r\n";
      if (at < utf8.size() && utf8[at] == '\n') ++at;
      continue;
    }
    if (const auto bytes = converter.Convert(c->bytes)) {
      out.sjis += *bytes;
    } else if (seen.insert(c->code).second) {
      unmappable.push_back(*c);
    }
  }
  if (!unmappable.empty()) return Unmappable(unmappable);
  if (out.sjis.size() > PI_MAX_COMMENT_SIZE)
    return CommentProblem{"the comment is " + std::to_string(out.sjis.size()) +
                          " bytes in Shift-JIS; a Pi comment holds at most " + std::to_string(PI_MAX_COMMENT_SIZE)};
  return out;
}

}  // namespace orv::plugins
