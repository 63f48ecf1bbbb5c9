#include "common/shift_jis_comment.h"

#include <orvale/pi.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

namespace orv::plugins {
namespace {

// The most characters one message names; the rest are counted.
constexpr std::size_t kNamedAtMost = 8;

struct Character {
  char32_t code;
  std::string_view bytes;
};

// The character at `at`, which the library has read as UTF-8 already.
Character CharacterAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length && at + i < text.size(); ++i) code = code << 6 | (byte(at + i) & 0x3F);
  return {code, text.substr(at, length)};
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

// The library's conversion of what follows `from`: PI_OK, or a refusal at *at.
pi_status Convert(std::string_view utf8, std::size_t from, std::string* sjis, std::size_t* at) {
  const std::string_view rest = utf8.substr(from);
  std::size_t length = 0;
  pi_status status = pi_comment_from_utf8(rest.data(), rest.size(), nullptr, 0, &length, at);
  if (status == PI_OK && sjis) {
    sjis->assign(length + 1, '\0');
    status = pi_comment_from_utf8(rest.data(), rest.size(), sjis->data(), sjis->size(), &length, at);
    sjis->resize(length);
  }
  if (status != PI_OK) *at += from;
  return status;
}

}  // namespace

std::variant<CommentBytes, CommentProblem> ShiftJisComment(std::string_view utf8) {
  // Every character without a Shift-JIS form is named, each once: the library gives the first
  // after a place, and the search goes on after it.
  std::vector<Character> unmappable;
  std::set<char32_t> seen;
  for (std::size_t from = 0;;) {
    std::size_t at = 0;
    const pi_status status = Convert(utf8, from, nullptr, &at);
    if (status == PI_OK) break;
    if (status == PI_NOT_UTF8) return CommentProblem{"the comment is not UTF-8 text"};
    const Character c = CharacterAt(utf8, at);
    if (status == PI_COMMENT_END)
      return CommentProblem{"the comment holds the control character " + Named(c) + ", which a Pi header cannot"};
    if (seen.insert(c.code).second) unmappable.push_back(c);
    from = at + c.bytes.size();
  }
  if (!unmappable.empty()) return Unmappable(unmappable);
  CommentBytes out;
  std::size_t at = 0;
  if (Convert(utf8, 0, &out.sjis, &at) != PI_OK) return CommentProblem{"the comment is not UTF-8 text"};
  if (out.sjis.size() > PI_MAX_COMMENT_SIZE)
    return CommentProblem{"the comment is " + std::to_string(out.sjis.size()) +
                          " bytes in Shift-JIS; a Pi comment holds at most " + std::to_string(PI_MAX_COMMENT_SIZE)};
  return out;
}

}  // namespace orv::plugins
