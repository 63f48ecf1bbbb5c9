/*
 * Creates real files, folders, links and a FIFO in a temporary directory and checks what the DOS
 * directory search reports about them. The shared fixture hands the DOS layer one transfer record,
 * which each successful call refills, and copies the results out until a call returns an error
 * code. That last code is kept, so a test can tell an exhausted search from a folder that could
 * not be searched. Later tests open files after or during a search, to show that searching does
 * not change which file a name reaches or what is read from it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/run_orv.h"

namespace orv::platform {
namespace {

namespace fs = std::filesystem;

// A copy of what one hit left in the transfer record, needed because the next hit overwrites the
// record.
struct Found {
  std::string name;
  u8 attribute;
};

class DirectorySearch : public testing::Test {
 protected:
  void Touch(const std::string& name, std::string_view bytes = "") { test::WriteFile(dir / name, bytes); }
  void MakeDirectory(const std::string& name) { fs::create_directory(dir / name); }
  // A pattern inside the test's directory, with the DOS separator.
  std::string In(std::string_view pattern) const { return dir.path().string() + "\\" + std::string(pattern); }

  std::vector<std::string> Find(std::string_view pattern, u8 mask = attribute::kAll) {
    std::vector<std::string> names;
    for (const Found& f : Search(pattern, mask)) names.push_back(f.name);
    return names;
  }
  // The transfer record has to be set before FindFirst, since both search calls deliver their hits
  // there. The loop ends at the first nonzero code and leaves it in last_error, where a test can
  // read it after the results.
  std::vector<Found> Search(std::string_view pattern, u8 mask = attribute::kAll) {
    std::vector<Found> found;
    dos.SetTransferRecord(&record);
    for (last_error = dos.FindFirst(pattern, mask); last_error == 0; last_error = dos.FindNext()) {
      found.push_back({std::string(record.name.View()), record.attribute});
    }
    return found;
  }

  // Declared first and therefore destroyed last, after the Dos object that worked inside it.
  test::TempDir dir;
  Dos dos;
  SearchRecord record;
  u16 last_error = 0;
};

using Names = std::vector<std::string>;

TEST_F(DirectorySearch, MatchesWithoutRegardToCaseInBytewiseOrder) {
  for (const char* name : {"b.pi", "A.PI", "c.Pi", "a1.pi", "B.pi", "x.doc", "pi"}) Touch(name);
  // Bytewise order puts capitals first: 'A' is 41h and 'B' 42h, while 'a' is 61h. B.pi and b.pi
  // must both appear, so the host file system has to tell case apart.
  EXPECT_EQ(Find(In("*.pi")), (Names{"A.PI", "B.pi", "a1.pi", "b.pi", "c.Pi"}));
  EXPECT_EQ(last_error, dos_error::kNoMoreFiles);
}

struct WildcardCase {
  const char* pattern;
  Names expected;
};
void PrintTo(const WildcardCase& c, std::ostream* os) { *os << c.pattern; }

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in testing::Test a second time.
class Wildcards : public DirectorySearch, public testing::WithParamInterface<WildcardCase> {};

TEST_P(Wildcards, SelectTheNames) {
  for (const char* name : {"a.pi", "ab.pi", "abc.pi", "b.pi", "ab", "a.pic", "x.y.pi"}) Touch(name);
  EXPECT_EQ(Find(In(GetParam().pattern)), GetParam().expected) << GetParam().pattern;
}

// '?' stands for exactly one character, so "?.pi" passes over ab.pi. '*' also runs across dots and
// may match nothing: "A*" finds both ab and a.pic, and "*b*.pi" finds b.pi. A pattern must cover
// the whole name, which is why "*.p" finds nothing although several names begin that way.
INSTANTIATE_TEST_SUITE_P(
    Patterns, Wildcards,
    testing::Values(WildcardCase{"?.pi", {"a.pi", "b.pi"}}, WildcardCase{"a?.PI", {"ab.pi"}},
                    WildcardCase{"A*", {"a.pi", "a.pic", "ab", "ab.pi", "abc.pi"}},
                    WildcardCase{"*b*.pi", {"ab.pi", "abc.pi", "b.pi"}}, WildcardCase{"*.*.pi", {"x.y.pi"}},
                    WildcardCase{"ab", {"ab"}}, WildcardCase{"*.p", {}}, WildcardCase{"ABC.PI", {"abc.pi"}}));

TEST_F(DirectorySearch, HiddenFilesAndDirectoriesNeedTheirAttributeBits) {
  Touch(".hidden.pi");
  Touch("plain.pi");
  MakeDirectory("folder.pi");
  MakeDirectory(".secret.pi");
  const std::vector<Found> all = Search(In("*.pi"));
  // Stops the test on a wrong count, because the lines below index the vector.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].name, ".hidden.pi");
  EXPECT_EQ(all[0].attribute, attribute::kHidden | attribute::kArchive);
  EXPECT_EQ(all[1].name, ".secret.pi");
  EXPECT_EQ(all[1].attribute, attribute::kHidden | attribute::kDirectory);
  EXPECT_EQ(all[2].name, "folder.pi");
  EXPECT_EQ(all[2].attribute, attribute::kDirectory);
  EXPECT_EQ(all[3].name, "plain.pi");
  EXPECT_EQ(all[3].attribute, attribute::kArchive);

  // The mask adds entries to the ordinary files instead of selecting a kind: plain.pi comes back
  // for each mask. An entry needs all its special bits allowed, so .secret.pi, both hidden and a
  // directory, is missing from both single-bit searches.
  EXPECT_EQ(Find(In("*.pi"), 0), (Names{"plain.pi"}));
  EXPECT_EQ(Find(In("*.pi"), attribute::kHidden), (Names{".hidden.pi", "plain.pi"}));
  EXPECT_EQ(Find(In("*.pi"), attribute::kDirectory), (Names{"folder.pi", "plain.pi"}));
}

TEST_F(DirectorySearch, DotAndDotDotNeverMatch) {
  Touch(".x");
  EXPECT_EQ(Find(In("*")), (Names{".x"}));
  EXPECT_EQ(Find(In(".*")), (Names{".x"}));
  EXPECT_EQ(Find(In("..")), Names{});
}

TEST_F(DirectorySearch, RecordHoldsSizeDateAndTime) {
  Touch("photo.pi", std::string(1234, 'x'));
  std::tm local{};
  local.tm_year = 2023 - 1900;
  local.tm_mon = 5 - 1;
  local.tm_mday = 17;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 31;
  // A negative value lets mktime work out daylight saving itself, so the local hour stays 13 in
  // any time zone.
  local.tm_isdst = -1;
  // UTIME_OMIT leaves the access time alone; the second element sets the modification time.
  const timespec times[2] = {{0, UTIME_OMIT}, {std::mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "photo.pi").c_str(), times, 0), 0);

  dos.SetTransferRecord(&record);
  ASSERT_EQ(dos.FindFirst(In("PHOTO.PI"), attribute::kAll), 0);
  EXPECT_EQ(record.name.View(), "photo.pi");
  EXPECT_EQ(record.size, 1234u);
  // The date packs years since 1980, month and day: 2023 - 1980 = 43. The time has only five bits
  // for seconds and counts them in twos, so 31 becomes 15.
  EXPECT_EQ(record.date, (43 << 9) | (5 << 5) | 17);
  EXPECT_EQ(record.time, (13 << 11) | (45 << 5) | 15);
}

// After a search the file services open and look at its folder's entries by their names in the
// folder: every other path still opens its own file, a folder whose name starts with the
// searched one's and a folder below it included.
TEST_F(DirectorySearch, AfterASearchEveryNameOpensItsOwnFile) {
  MakeDirectory("a");
  MakeDirectory("ab");
  MakeDirectory("a/sub");
  // Each file contains its own relative path, so the bytes read back tell which file was opened.
  for (const char* name : {"a/f.pi", "ab/f.pi", "a/sub/f.pi", "f.pi"}) Touch(name, name);
  EXPECT_EQ(Find(In("a\\*.pi")), Names{"f.pi"});
  // The cases surround the searched folder "a": "ab" shares its first letter, "a\sub" lies below
  // it, and "a\..\f.pi" begins with it but leads out again.
  const struct {
    const char* dos_name;
    const char* contents;
  } kCases[] = {{"a\\f.pi", "a/f.pi"}, {"A\\F.PI", "a/f.pi"},      {"ab\\f.pi", "ab/f.pi"},
                {"a\\sub\\f.pi", "a/sub/f.pi"}, {"f.pi", "f.pi"}, {"a\\..\\f.pi", "f.pi"}};
  for (const auto& c : kCases) {
    const DosResult<u16> opened = dos.Open(In(c.dos_name), access::kReadOnly);
    ASSERT_TRUE(opened.ok()) << c.dos_name;
    u8 bytes[16];
    const DosResult<u16> read = dos.Read(opened.value, bytes, sizeof bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), read.value), c.contents) << c.dos_name;
    dos.Close(opened.value);
  }
  EXPECT_EQ(dos.Open(In("a\\missing.pi"), access::kReadOnly).error, dos_error::kFileNotFound);
  EXPECT_EQ(dos.Open(In("a\\sub"), access::kReadOnly).error, dos_error::kAccessDenied);
}

// A search for a caller that opens what it finds (the viewer's) finds what any other does,
// with the same sizes and attributes, and each open after it ends as it would have.
TEST_F(DirectorySearch, ASearchThatOpensWhatItFindsFindsWhatAnyOtherDoes) {
  Touch("file.pi", "12345");
  MakeDirectory("folder.pi");
  // A blocking read-only open of a FIFO waits for a writer, and there is none here, so a search or
  // an open that waited would hang the test.
  ASSERT_EQ(mkfifo((dir / "fifo.pi").c_str(), 0644), 0);
  fs::create_symlink("file.pi", dir / "link.pi");
  fs::create_symlink("gone.pi", dir / "dangling.pi");
  fs::create_symlink("/dev/null", dir / "device.pi");
  struct Seen {
    std::string name;
    u8 attribute;
    u32 size;
    u16 open_error;
    bool operator==(const Seen&) const = default;
  };
  // Runs the whole search with the flag set before FindFirst. Each name is opened between two
  // search calls, so the opens must not disturb the search in progress.
  const auto search = [&](bool opens) {
    std::vector<Seen> seen;
    record.opens_each_found = opens;
    dos.SetTransferRecord(&record);
    for (u16 e = dos.FindFirst(In("*.pi"), attribute::kAll); e == 0; e = dos.FindNext()) {
      Seen s{std::string(record.name.View()), record.attribute, record.size, 0};
      const DosResult<u16> opened = dos.Open(In(s.name), access::kReadOnly);
      s.open_error = opened.error;
      if (opened.ok()) dos.Close(opened.value);
      seen.push_back(s);
    }
    return seen;
  };
  const std::vector<Seen> plain = search(false);
  EXPECT_EQ(plain.size(), 5u);  // the dangling link is passed over
  // Compares order, names, attributes, sizes and open errors at once through the defaulted
  // operator==.
  EXPECT_EQ(search(true), plain);
  EXPECT_EQ(dos.OpenHandles(), 0);
}

// What the file services change after such a search is what the open that follows sees.
TEST_F(DirectorySearch, AFileReplacedAfterASearchThatOpensItIsReadAsItIsNow) {
  Touch("a.pi", "old");
  record.opens_each_found = true;
  dos.SetTransferRecord(&record);
  // Only the first hit is fetched, so the search is still unfinished when the file is deleted and
  // created anew under the same name.
  ASSERT_EQ(dos.FindFirst(In("*.pi"), attribute::kAll), 0);
  EXPECT_EQ(record.size, 3u);
  ASSERT_EQ(dos.Delete(In("a.pi")), 0);
  const DosResult<u16> created = dos.Create(In("a.pi"));
  ASSERT_TRUE(created.ok());
  const std::string now = "new bytes";
  dos.Write(created.value, reinterpret_cast<const u8*>(now.data()), static_cast<u16>(now.size()));
  dos.Close(created.value);
  const DosResult<u16> opened = dos.Open(In("a.pi"), access::kReadOnly);
  ASSERT_TRUE(opened.ok());
  u8 bytes[16];
  const DosResult<u16> read = dos.Read(opened.value, bytes, sizeof bytes);
  // The new text has 9 bytes and the old one 3, so stale contents or a stale size would show here.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), read.value), now);
  dos.Close(opened.value);
}

TEST_F(DirectorySearch, NoMatchIs18AndAMissingDirectoryIs3) {
  Touch("a.pi");
  EXPECT_EQ(Find(In("*.doc")), Names{});
  EXPECT_EQ(last_error, dos_error::kNoMoreFiles);
  EXPECT_EQ(Find(In("missing\\*.pi")), Names{});
  EXPECT_EQ(last_error, dos_error::kPathNotFound);
  // A file used as a folder gives the same code as a missing folder.
  EXPECT_EQ(Find(In("a.pi\\*.pi")), Names{});
  EXPECT_EQ(last_error, dos_error::kPathNotFound);
  // With the last FindFirst failed there is nothing to continue, and FindNext must say so instead
  // of resuming an earlier search.
  EXPECT_EQ(dos.FindNext(), dos_error::kNoMoreFiles);
}

TEST_F(DirectorySearch, LongNamesComeWhole) {
  // 251 + 3 = 254 bytes, far beyond the 8.3 form and one byte under the usual 255-byte limit for a
  // Linux file name.
  const std::string long_name = std::string(251, 'L') + ".pi";
  Touch(long_name);
  EXPECT_EQ(Find(In("*.pi")), (Names{long_name}));
}

TEST_F(DirectorySearch, JapaneseNamesComeInShiftJisAndNamesWithoutOneGetAnAlias) {
  Touch("\xE7\x94\xBB\xE5\x83\x8F.pi");  // 画像 in UTF-8
  Touch("\xF0\x9F\x98\x80.pi");          // an emoji: no Shift-JIS form
  Touch("\xFF\xFE.pi");                  // neither UTF-8 nor Shift-JIS
  // The order follows the host's bytes, E7h, F0h, FFh, not the DOS names, where '_' (5Fh) would
  // sort before 89h. The aliases are numbered in that same order.
  EXPECT_EQ(Find(In("*.pi")), (Names{"\x89\xE6\x91\x9C.pi", "_~1.PI", "_~2.PI"}));
  EXPECT_EQ(Find(In("\x89\xE6?.pi")), (Names{"\x89\xE6\x91\x9C.pi"}));  // '?' is one character
}

TEST_F(DirectorySearch, ATrailByte5CInADirectoryNameIsNoSeparator) {
  MakeDirectory("\xE8\xA1\xA8");  // 表, Shift-JIS 95 5C
  test::WriteFile(dir / "\xE8\xA1\xA8" / "in.pi", "");
  // The 5Ch after 95h belongs to the character and only the next one separates; splitting at the
  // first would look for a folder named by a lone 95h.
  EXPECT_EQ(Find(In("\x95\x5C\\*.pi")), (Names{"in.pi"}));
  EXPECT_EQ(Find(dir.path().string() + "/\x95\x5C/*.pi"), (Names{"in.pi"}));
}

TEST_F(DirectorySearch, DirectoriesMatchWithoutRegardToCaseAndDrivesNameTheCurrentOne) {
  MakeDirectory("Pics");
  test::WriteFile(dir / "Pics" / "one.pi", "");
  EXPECT_EQ(Find(In("PICS\\*.PI")), (Names{"one.pi"}));

  // The working directory belongs to the whole process, so the searches only store their results,
  // and the old directory is restored before anything is compared.
  const fs::path previous = fs::current_path();
  fs::current_path(dir / "Pics");
  // A drive letter without a separator after it means the current directory, so this must find the
  // same as the plain relative pattern.
  const Names drive_only = Find("A:*.pi");
  const Names relative = Find("*.pi");
  const Names parent = Find("..\\pics\\*.pi");
  fs::current_path(previous);
  EXPECT_EQ(drive_only, (Names{"one.pi"}));
  EXPECT_EQ(relative, (Names{"one.pi"}));
  EXPECT_EQ(parent, (Names{"one.pi"}));
}

}  // namespace
}  // namespace orv::platform
