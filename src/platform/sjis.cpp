#include "platform/sjis.h"

#include <iconv.h>

#include <cerrno>

namespace orv::platform::sjis {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr const char* kDosCharset = "CP932";
constexpr const char* kHostCharset = "UTF-8";

bool IsLeadByte(u8 b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(u8 b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// One converter per direction and thread; opening one costs far more than a short conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (Usable()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of `in` as it can, appending to `out`. Returns the errno that stopped it,
  // or 0 when all of `in` was converted; `in` is left at the first byte not converted.
  int Convert(std::string_view& in, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[1024];
    while (!in.empty()) {
      char* src = const_cast<char*>(in.data());
      std::size_t src_left = in.size();
      char* dst = buffer;
      std::size_t dst_left = sizeof buffer;
      const std::size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
      const int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      in.remove_prefix(in.size() - src_left);
      if (error == E2BIG) continue;
      if (error != 0) return error;
    }
    return 0;
  }

 private:
  iconv_t cd_;
};

Converter& ToHost() {
  thread_local Converter converter(kHostCharset, kDosCharset);
  return converter;
}

Converter& ToDos() {
  thread_local Converter converter(kDosCharset, kHostCharset);
  return converter;
}

// The length of the byte sequence that failed to convert: a lead byte takes its trail byte
// along when that byte could be one, so that an unmapped pair becomes one replacement.
std::size_t BadSequenceLength(std::string_view in) {
  const u8 first = static_cast<u8>(in[0]);
  if (IsLeadByte(first) && in.size() >= 2 && IsTrailByte(static_cast<u8>(in[1]))) return 2;
  return 1;
}

// ASCII is the same in both: names and paths mostly are, and need no converter.
bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<u8>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string ToUtf8(std::string_view sjis) {
  if (IsAscii(sjis)) return std::string(sjis);
  std::string out;
  out.reserve(sjis.size() * 3 / 2);
  Converter& converter = ToHost();
  if (!converter.Usable()) {
    for (const char c : sjis) {
      if (static_cast<u8>(c) < 0x80) out.push_back(c); else out.append(kReplacement);
    }
    return out;
  }
  while (!sjis.empty()) {
    if (converter.Convert(sjis, out) == 0) break;
    if (sjis.empty()) break;
    out.append(kReplacement);
    sjis.remove_prefix(BadSequenceLength(sjis));
  }
  return out;
}

std::optional<std::string> FromUtf8(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  Converter& converter = ToDos();
  if (!converter.Usable()) return std::nullopt;
  std::string out;
  out.reserve(utf8.size());
  std::string_view rest = utf8;
  if (converter.Convert(rest, out) != 0) return std::nullopt;
  // CP932 also takes a few characters it has no code of its own for (U+00A5 YEN SIGN becomes 5Ch,
  // U+203E OVERLINE 7Eh, ...). A host name holding one would reach the DOS side as another name,
  // and 5Ch even as a directory separator; only what comes back unchanged has a Shift-JIS form.
  if (ToUtf8(out) != utf8) return std::nullopt;
  return out;
}

}  // namespace orv::platform::sjis
