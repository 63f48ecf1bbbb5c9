// Names and text at the platform's edge, on arbitrary bytes: the Shift-JIS path split, the
// extension rules, the conversions between Shift-JIS and UTF-8, the DOS names of a folder's
// entries (names that differ only in case, several dots, aliases), the directory search's
// wildcard match and the terminal mirror's sanitising; and the input as an archive file, read
// through the file services' folder layer as a user's archive is.
#include <set>
#include <unordered_map>

#include "front/file_names.h"
#include "fuzz_support.h"
#include "platform/archive.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/file_layer.h"
#include "platform/sjis.h"

namespace {

using namespace orv;
using platform::MirrorEncoding;

bool IsSeparatorOrDrive(char c) { return c == '\\' || c == '/' || c == ':'; }

// Directory, name and extension put back together give the path; the directory ends at a
// separator or is empty; the extension is one '.' and what follows it, and the name keeps every
// other dot (a '.' that starts it is no extension). The document name and the pattern are the
// path with that extension replaced.
void CheckSplitPath(std::string_view path) {
  if (path.size() > kPathMax) path = path.substr(0, kPathMax);
  const platform::SplitParts parts = platform::SplitPath(path);
  const std::string_view dir = parts.dir, name = parts.name, ext = parts.ext;
  ORV_FUZZ_CHECK(std::string(dir) + std::string(name) + std::string(ext) == path);
  ORV_FUZZ_CHECK(dir.empty() || IsSeparatorOrDrive(dir.back()));
  ORV_FUZZ_CHECK(ext.empty() || (ext.front() == '.' && ext.find('.', 1) == std::string_view::npos));
  ORV_FUZZ_CHECK(!ext.empty() || name.rfind('.') == std::string_view::npos || name.rfind('.') == 0);
  ORV_FUZZ_CHECK(ext.empty() || !name.empty());
  const std::optional<PathString> document = front::DocumentName(path);
  const std::string stem = std::string(dir) + std::string(name);
  ORV_FUZZ_CHECK(document.has_value() == (stem.size() + 4 <= kPathMax));
  if (document) ORV_FUZZ_CHECK(document->View() == stem + ".doc");
  const std::optional<PathString> pattern = front::PatternWithExtension(path);
  if (pattern) ORV_FUZZ_CHECK(pattern->View() == stem + ".pi");
}

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool HoldsNoSeparatorOrControl(std::string_view sjis_name) {
  for (std::size_t i = 0; i < sjis_name.size(); ++i) {
    const u8 b = static_cast<u8>(sjis_name[i]);
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
      ++i;
    } else if (b < 0x20 || b == 0x7F || b == '\\' || b == '/' || b == ':') {
      return false;
    }
  }
  return true;
}

// The input as the entries of one folder, split at '/' and NUL (which no host name holds), each
// also in capitals and with another extension after it: names that differ only in case and
// names with several dots. Each entry gets a DOS name that no other has, a path can hold it, and
// the way back finds the entry: by its exact name itself, by a spelling in another case the
// first entry in order with that spelling (or the one that has it exactly).
void CheckFolderNames(std::string_view bytes) {
  constexpr std::size_t kMostNames = 48;
  std::set<std::string> hosts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size() && hosts.size() < kMostNames; ++i) {
    if (i < bytes.size() && bytes[i] != '/' && bytes[i] != '\0') continue;
    const std::string name(bytes.substr(start, i - start));
    start = i + 1;
    if (name.empty() || name == "." || name == ".." || name.size() > 250) continue;
    hosts.insert(name);
    hosts.insert(AsciiUpper(name));
    hosts.insert(name + ".x.pi");
  }
  const platform::FolderNames folder(std::vector<std::string>(hosts.begin(), hosts.end()));
  std::set<std::string> dos_names;
  std::unordered_map<std::string, const platform::FolderEntry*> first_folded;
  for (const platform::FolderEntry& entry : folder.Entries()) {
    if (platform::IsPartialCopy(entry.host)) continue;
    ORV_FUZZ_CHECK(!entry.dos.empty());
    ORV_FUZZ_CHECK(dos_names.insert(entry.dos).second);
    ORV_FUZZ_CHECK(HoldsNoSeparatorOrControl(entry.dos));
    ORV_FUZZ_CHECK(folder.Find(entry.dos) == &entry);
    ORV_FUZZ_CHECK(folder.FindHost(entry.host) == &entry);
    if (entry.alias) ORV_FUZZ_CHECK(entry.dos.size() <= 12);
    first_folded.try_emplace(platform::FoldedDosName(entry.dos), &entry);
  }
  for (const auto& [folded, first] : first_folded) {
    const platform::FolderEntry* exact = folder.FindExact(folded);
    ORV_FUZZ_CHECK(folder.Find(folded) == (exact ? exact : first));
  }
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

// Every entry of a folder that the search lists, read to its end, and the folders in it in turn
// down to a few levels: the names handed out are DOS names a path can hold, and no read goes on
// for ever.
void ReadArchiveFolder(platform::Dos& dos, const std::string& folder, int depth) {
  constexpr int kDeepest = 3;
  platform::SearchRecord record;
  dos.SetTransferRecord(&record);
  std::vector<std::pair<std::string, bool>> found;
  for (u16 error = dos.FindFirst(folder + "/*", platform::attribute::kAll); error == platform::dos_error::kNone;
       error = dos.FindNext()) {
    ORV_FUZZ_CHECK(HoldsNoSeparatorOrControl(record.name.View()));
    found.emplace_back(std::string(record.name.View()), (record.attribute & platform::attribute::kDirectory) != 0);
  }
  for (const auto& [name, is_folder] : found) {
    const std::string path = folder + "/" + name;
    if (is_folder) {
      if (depth < kDeepest) ReadArchiveFolder(dos, path, depth + 1);
      continue;
    }
    // Nothing in an archive can be written.
    ORV_FUZZ_CHECK(dos.Open(path, platform::access::kReadWrite).error == platform::dos_error::kWriteProtected);
    const platform::DosResult<u16> opened = dos.Open(path, platform::access::kReadOnly);
    if (!opened.ok()) continue;
    u8 block[4096];
    std::uint64_t total = 0;
    for (platform::DosResult<u16> read = dos.Read(opened.value, block, sizeof block); read.ok() && read.value > 0;
         read = dos.Read(opened.value, block, sizeof block)) {
      total += read.value;
      ORV_FUZZ_CHECK(total <= platform::kArchiveEntryBytesMax);
    }
    dos.Close(opened.value);
  }
}

void CheckArchive(const uint8_t* data, size_t size) {
  static const std::string archive = fuzz::ScratchDir() + "/archive";
  fuzz::WriteWholeFile(archive, data, size);
  platform::HostReport report;
  platform::Dos dos;
  dos.SetReport(&report);
  if (dos.IsFolder(archive)) ReadArchiveFolder(dos, archive, 0);
  ORV_FUZZ_CHECK(dos.OpenHandles() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckSplitPath(bytes);
  CheckFolderNames(bytes);
  CheckConversions(bytes);
  CheckMatch(bytes);
  CheckMirror(bytes, MirrorEncoding::kUtf8);
  CheckMirror(bytes, MirrorEncoding::kSjis);
  CheckArchive(data, size);
  return 0;
}
