// Names and text at the platform's edge, on arbitrary bytes: the Shift-JIS path split, the
// conversions between Shift-JIS and UTF-8, the directory search's wildcard match and the terminal
// mirror's sanitising.
#include "fuzz_support.h"
#include "platform/dos.h"
#include "platform/file_layer.h"
#include "platform/sjis.h"

namespace {

using namespace orv;
using platform::MirrorEncoding;

bool IsSeparatorOrDrive(char c) { return c == '\\' || c == '/' || c == ':'; }

// Directory, name and extension put back together give the path; the directory ends at a
// separator or is empty; the name holds no '.'.
void CheckSplitPath(std::string_view path) {
  if (path.size() > kPathMax) path = path.substr(0, kPathMax);
  const platform::SplitParts parts = platform::SplitPath(path);
  const std::string_view dir = parts.dir, name = parts.name, ext = parts.ext;
  ORV_FUZZ_CHECK(std::string(dir) + std::string(name) + std::string(ext) == path);
  ORV_FUZZ_CHECK(dir.empty() || IsSeparatorOrDrive(dir.back()));
  ORV_FUZZ_CHECK(name.find('.') == std::string_view::npos);
  ORV_FUZZ_CHECK(ext.empty() || ext.front() == '.');
}

// Shift-JIS to UTF-8 always gives well-formed UTF-8. A name that converts without a replacement
// converts back, and that back to the same text: the directory search hands out names in
// Shift-JIS that the file services must turn into the same host names again.
void CheckConversions(std::string_view bytes) {
  const std::string utf8 = platform::sjis::ToUtf8(bytes);
  ORV_FUZZ_CHECK(fuzz::IsValidUtf8(utf8));
  if (utf8.find("\xEF\xBF\xBD") == std::string::npos) {
    const std::optional<std::string> back = platform::sjis::FromUtf8(utf8);
    ORV_FUZZ_CHECK(back.has_value());
    ORV_FUZZ_CHECK(platform::sjis::ToUtf8(*back) == utf8);
  }
  const std::optional<std::string> sjis = platform::sjis::FromUtf8(bytes);
  if (!fuzz::IsValidUtf8(bytes)) ORV_FUZZ_CHECK(!sjis.has_value());
  if (sjis) ORV_FUZZ_CHECK(platform::sjis::ToUtf8(*sjis) == bytes);
}

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The pattern is the input up to its first 00h byte, the name the rest. The search sees only
// well-formed text on both sides: patterns come from Shift-JIS, names that do not convert are
// passed over.
void CheckMatch(std::string_view bytes) {
  const std::size_t nul = bytes.find('\0');
  const std::string_view pattern = bytes.substr(0, nul);
  const std::string_view name = nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1);
  const bool matches = platform::MatchesSearchPattern(pattern, name);
  if (!fuzz::IsValidUtf8(pattern) || !fuzz::IsValidUtf8(name)) return;
  ORV_FUZZ_CHECK(platform::MatchesSearchPattern(AsciiUpper(pattern), name) == matches);
  ORV_FUZZ_CHECK(platform::MatchesSearchPattern(pattern, AsciiUpper(name)) == matches);
  ORV_FUZZ_CHECK(platform::MatchesSearchPattern("*", name));
  if (name.find_first_of("*?") == std::string_view::npos)
    ORV_FUZZ_CHECK(platform::MatchesSearchPattern(name, name));
  if (matches) ORV_FUZZ_CHECK(platform::MatchesSearchPattern(std::string(pattern) + "*", name));
}

// Whatever bytes the program writes, the mirror sends only safe text.
void CheckMirror(std::string_view bytes, MirrorEncoding encoding) {
  platform::TerminalMirror mirror;
  std::string sent;
  mirror.SetEncoding(encoding);
  mirror.SetSink([&sent](std::string_view s) { sent.append(s); });
  for (const char c : bytes) mirror.Put(static_cast<u8>(c));
  mirror.Flush();
  ORV_FUZZ_CHECK(fuzz::IsSafeTerminalText(sent, encoding));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckSplitPath(bytes);
  CheckConversions(bytes);
  CheckMatch(bytes);
  CheckMirror(bytes, MirrorEncoding::kUtf8);
  CheckMirror(bytes, MirrorEncoding::kSjis);
  return 0;
}
