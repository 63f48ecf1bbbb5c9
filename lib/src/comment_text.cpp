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

bool Passes(char16_t c) { return c == kLineFeed || c == kTab || (c >= kFirstPrintable && c != kDelete); }

// The text's bytes, counted whole and kept as far as the buffer takes them and a NUL.
class Output {
 public:
  Output(char* buffer, std::size_t size) : buffer_(buffer), room_(size ? size - 1 : 0) {}

  void Put(char16_t c) {
    if (c < 0x80) {
      Byte(static_cast<char>(c));
    } else if (c < 0x800) {
      Byte(static_cast<char>(0xC0 | c >> 6));
      Byte(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      Byte(static_cast<char>(0xE0 | c >> 12));
      Byte(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      Byte(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  // The NUL after what was kept; the length of the whole text.
  std::size_t Finish() {
    if (buffer_) buffer_[length_ < room_ ? length_ : room_] = '\0';
    return length_;
  }

 private:
  void Byte(char b) {
    if (length_ < room_) buffer_[length_] = b;
    ++length_;
  }

  char* buffer_;
  std::size_t room_;  // bytes before the NUL
  std::size_t length_ = 0;
};

}  // namespace

std::size_t CommentUtf8(const std::uint8_t* sjis, std::size_t sjis_size, char* buffer, std::size_t size) {
  Output out(size ? buffer : nullptr, size);
  std::string_view rest(reinterpret_cast<const char*>(sjis), sjis_size);
  bool after_cr = false;
  while (!rest.empty()) {
    const char16_t c = platform::sjis::NextCharacter(rest);
    const bool was_after_cr = after_cr;
    after_cr = c == kCarriageReturn;
    if (c == kLineFeed && was_after_cr) continue;
    if (c == kCarriageReturn) {
      out.Put(kLineFeed);
    } else {
      out.Put(Passes(c) ? c : kReplacement);
    }
  }
  return out.Finish();
}

}  // namespace orv::lib
