#pragma once
// A comment that a program keeps as UTF-8 text, as the Shift-JIS bytes a Pi file stores, through
// the library's conversion (its encoder takes the bytes as they are). Line ends become CR LF, as DOS writes them and
// as the library reads them back into LF; a character that Shift-JIS cannot hold is named to the
// user, never dropped or replaced.
#include <string>
#include <string_view>
#include <variant>

namespace orv::plugins {

struct CommentBytes {
  std::string sjis;
};

// Why the text cannot be a Pi comment, for the user: it names the characters.
struct CommentProblem {
  std::string message;
};

std::variant<CommentBytes, CommentProblem> ShiftJisComment(std::string_view utf8);

}  // namespace orv::plugins
