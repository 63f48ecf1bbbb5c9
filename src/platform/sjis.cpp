#include "platform/sjis.h"

#include <algorithm>

#include "platform/cp932_data.h"

namespace orv::platform::sjis {
namespace {

namespace data = cp932::data;

constexpr u16 kReplacementCharacter = 0xFFFD;

bool IsLeadByte(u8 b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(u8 b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

void AppendUtf8(std::string& out, u32 c) {
  char bytes[3];
  out.append(bytes, EncodeUtf8(c, bytes));
}

// The character at the start of `in` and the bytes it takes, as the build machine's iconv reads
// CP932; nothing when no character starts there.
struct Decoded {
  u16 code_point;
  std::size_t length;
};
std::optional<Decoded> DecodeOne(std::string_view in) {
  const u8 first = static_cast<u8>(in[0]);
  if (data::kSingle[first] != data::kNone) return Decoded{data::kSingle[first], 1};
  const u8 row = data::kLeadRow[first];
  if (row == data::kNoRow || in.size() < 2) return std::nullopt;
  const u16 c = data::kRows[row][static_cast<u8>(in[1])];
  if (c == data::kNone) return std::nullopt;
  return Decoded{c, 2};
}

// The length of the byte sequence that failed to convert: a lead byte takes its trail byte
// along when that byte could be one, so that an unmapped pair becomes one replacement.
std::size_t BadSequenceLength(std::string_view in) {
  const u8 first = static_cast<u8>(in[0]);
  if (IsLeadByte(first) && in.size() >= 2 && IsTrailByte(static_cast<u8>(in[1]))) return 2;
  return 1;
}

std::optional<u16> Encode(u32 code_point) {
  const data::Encoding* end = data::kEncodings + data::kEncodingCount;
  const data::Encoding* at = std::lower_bound(data::kEncodings, end, code_point,
      [](const data::Encoding& e, u32 c) { return e.code_point < c; });
  if (at == end || at->code_point != code_point) return std::nullopt;
  return at->bytes;
}

}  // namespace

std::size_t EncodeUtf8(u32 c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | c >> 6);
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | c >> 12);
  out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

std::size_t Utf8SequenceLength(u8 lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

std::optional<u32> NextCodePoint(std::string_view& in) {
  const u8 lead = static_cast<u8>(in[0]);
  std::size_t length = 0;
  u32 c = 0, least = 0;
  if (lead < 0x80) {
    in.remove_prefix(1);
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (in.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const u8 b = static_cast<u8>(in[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = c << 6 | (b & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  in.remove_prefix(length);
  return c;
}

std::optional<u16> EncodeCharacter(u32 code_point) { return Encode(code_point); }

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<u8>(c) >= 0x80) return false;
  }
  return true;
}

std::string ToUtf8(std::string_view sjis) {
  if (IsAscii(sjis)) return std::string(sjis);
  std::string out;
  out.reserve(sjis.size() * 3 / 2);
  while (!sjis.empty()) AppendUtf8(out, NextCharacter(sjis));
  return out;
}

u16 NextCharacter(std::string_view& sjis) {
  if (const std::optional<Decoded> d = DecodeOne(sjis)) {
    sjis.remove_prefix(d->length);
    return d->code_point;
  }
  sjis.remove_prefix(BadSequenceLength(sjis));
  return kReplacementCharacter;
}

std::optional<std::string> FromUtf8(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  std::string_view rest = utf8;
  while (!rest.empty()) {
    const std::optional<u32> c = NextCodePoint(rest);
    if (!c) return std::nullopt;
    const std::optional<u16> bytes = Encode(*c);
    if (!bytes) return std::nullopt;
    if (*bytes > 0xFF) out.push_back(static_cast<char>(*bytes >> 8));
    out.push_back(static_cast<char>(*bytes & 0xFF));
  }
  // CP932 also takes a few characters it has no code of its own for (U+00A5 YEN SIGN becomes 5Ch,
  // U+203E OVERLINE 7Eh, ...). A host name holding one would reach the DOS side as another name,
  // and 5Ch even as a directory separator; only what comes back unchanged has a Shift-JIS form.
  if (ToUtf8(out) != utf8) return std::nullopt;
  return out;
}

}  // namespace orv::platform::sjis
