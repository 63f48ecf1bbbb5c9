// An archive as the DOS file services see it: a read-only folder at its own path whose search
// lists its entries in the search's order, with their names, sizes and times, and on which
// every write is refused as on a write-protected disk.
#include <gtest/gtest.h>

#include <functional>

#include "platform/dos.h"
#include "support/archives.h"
#include "support/file_tree.h"
#include "support/run_orv.h"

namespace orv::platform {
namespace {

// Shift-JIS: ソ (its trail byte is 5Ch), ① (an NEC special character), 纊 in its NEC-selected
// IBM form (EDh 40h) and in IBM's own (FAh 5Ch).
const std::string kSo = "\x83\x5C", kCircledOne = "\x87\x40", kNecIbm = "\xED\x40", kIbm = "\xFA\x5C";

// Writes the same CG.LZH afresh for each test, with its entries out of the order a search gives,
// so that a listing in storage order would fail. SUB has no entry of its own; it exists through
// the name of the file in it.
class ArchiveFolder : public testing::Test {
 protected:
  ArchiveFolder() {
    // The second byte of kSo is 5Ch, the code of the backslash. Code that splits these names at
    // each 5Ch byte would cut the character in two and find a folder that isn't there.
    test::WriteFile(dir_ / "CG.LZH", test::LzhArchive({{.name = "b.pi", .data = "bb"},
                                                      {.name = kSo + ".PI", .data = "so"},
                                                      {.name = "SUB\\" + kSo + ".DOC", .data = "doc"},
                                                      {.name = kCircledOne + ".pi", .data = "one"},
                                                      {.name = kNecIbm + ".pi", .data = "nec"},
                                                      {.name = "A.PI", .data = "aaaa"}}));
  }
  std::string At(const std::string& name) const { return (dir_ / name).string(); }

  struct Found {
    std::string name;
    u8 attribute;
    u32 size;
  };
  // Each search fills the same record again, so every find is copied out before FindNext. The
  // record lives on this stack frame, so each call hands over its own before FindFirst. Any error
  // ends the loop, which makes a failed search look like an empty list.
  std::vector<Found> Search(const std::string& pattern) {
    SearchRecord record;
    dos_.SetTransferRecord(&record);
    std::vector<Found> found;
    for (u16 e = dos_.FindFirst(At(pattern), attribute::kAll); e == dos_error::kNone; e = dos_.FindNext())
      found.push_back({std::string(record.name.View()), record.attribute, record.size});
    return found;
  }
  // Reads once, into 64 bytes, so a longer entry would come back cut. The checks are EXPECT
  // because ASSERT can't be used in a function that returns a value.
  std::string Contents(const std::string& name) {
    const DosResult<u16> opened = dos_.Open(At(name), access::kReadOnly);
    EXPECT_TRUE(opened.ok()) << name << ": " << opened.error;
    u8 buffer[64];
    const DosResult<u16> read = dos_.Read(opened.value, buffer, sizeof buffer);
    dos_.Close(opened.value);
    return std::string(reinterpret_cast<const char*>(buffer), read.value);
  }

  test::TempDir dir_;
  Dos dos_;
};

TEST_F(ArchiveFolder, ItsSearchListsTheEntriesInOrderAsReadOnlyFilesAndFolders) {
  constexpr u8 kFile = attribute::kArchive | attribute::kReadOnly;
  constexpr u8 kFolder = attribute::kDirectory | attribute::kReadOnly;
  // The order follows the first bytes in UTF-8: A is 41h, S 53h, b 62h, then ① with E2h, ソ with
  // E3h and 纊 with E7h. In Shift-JIS ソ (83h) would come before ① (87h).
  const std::vector<Found> found = Search("CG.LZH\\*");
  // Bytewise by host name (UTF-8); 纊's NEC-selected form comes back in IBM's.
  const std::vector<std::pair<std::string, u8>> expected = {
      {"A.PI", kFile}, {"SUB", kFolder}, {"b.pi", kFile}, {kCircledOne + ".pi", kFile}, {kSo + ".PI", kFile}, {kIbm + ".pi", kFile}};
  // ASSERT, since the loop below indexes found by the length of expected.
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(found[i].name, expected[i].first) << i;
    EXPECT_EQ(found[i].attribute, expected[i].second) << i;
  }
  EXPECT_EQ(found[0].size, 4u);
  EXPECT_EQ(Contents("CG.LZH\\" + kSo + ".PI"), "so");
  EXPECT_EQ(Contents("cg.lzh/sub/" + kSo + ".doc"), "doc");  // as DOS names go: in any case
  // The entry was stored under the NEC-selected code; the name that the search reports must open
  // it too.
  EXPECT_EQ(Contents("CG.LZH/" + kIbm + ".pi"), "nec");
  EXPECT_EQ(Search("CG.LZH\\SUB\\*.DOC").size(), 1u);
  EXPECT_TRUE(dos_.IsFolder(At("CG.LZH")));
  EXPECT_TRUE(dos_.IsFolder(At("CG.LZH/SUB/")));
  EXPECT_FALSE(dos_.IsFolder(At("CG.LZH/A.PI")));
  // Contents closes what it opens, so a count above 0 would mean that a search or IsFolder kept a
  // handle.
  EXPECT_EQ(dos_.OpenHandles(), 0);
}

TEST_F(ArchiveFolder, TheEntriesKeepTheirTimes) {
  const DosResult<u16> opened = dos_.Open(At("CG.LZH/A.PI"), access::kReadOnly);
  ASSERT_TRUE(opened.ok());
  const DosResult<FileStamp> stamp = dos_.GetFileTime(opened.value);
  // Closed before the checks; the stamp is a copy and doesn't need the handle.
  dos_.Close(opened.value);
  EXPECT_EQ(stamp.value.host_seconds, test::kPictureTime);
  EXPECT_EQ(stamp.value.host_nanoseconds, 0);
}

TEST_F(ArchiveFolder, EveryWriteIsRefusedAsOnAWriteProtectedDisk) {
  // Taken before the first attempt and compared after the last, so a refused write that still
  // changed the folder on the host shows up.
  const test::TreeState before = test::StateOf(dir_.path());
  const struct {
    const char* label;
    std::function<u16(Dos&, const std::string&)> write;
  } kWrites[] = {
      {.label = "create a new file", .write = [](Dos& d, const std::string& a) { return d.Create(a + "/NEW.PI").error; }},
      {.label = "create over an entry", .write = [](Dos& d, const std::string& a) { return d.Create(a + "/A.PI").error; }},
      {.label = "open for writing", .write = [](Dos& d, const std::string& a) { return d.Open(a + "/A.PI", access::kWriteOnly).error; }},
      {.label = "open for both", .write = [](Dos& d, const std::string& a) { return d.Open(a + "/b.pi", access::kReadWrite).error; }},
      {.label = "delete", .write = [](Dos& d, const std::string& a) { return d.Delete(a + "/A.PI"); }},
      {.label = "copy into it",
       .write =
           [](Dos& d, const std::string& a) {
             // The source is an entry of the same archive: reading it must work while the copy to
             // SUB is refused. The error is kept in a local so that the source can be closed
             // before returning, or the handle count checked below would not be 0.
             const DosResult<u16> source = d.Open(a + "/A.PI", access::kReadOnly);
             const u16 error = d.CreateReplacement(a + "/SUB/A.PI", source.value).error;
             d.Close(source.value);
             return error;
           }},
  };
  for (const auto& w : kWrites) EXPECT_EQ(w.write(dos_, At("CG.LZH")), dos_error::kWriteProtected) << w.label;
  EXPECT_EQ(dos_.OpenHandles(), 0);
  EXPECT_EQ(test::StateOf(dir_.path()), before);
}

TEST_F(ArchiveFolder, AFileThatIsNoArchiveIsNoFolderOnTheWay) {
  // Three kinds of plain file stand where a folder should be: a long text, a short file with a
  // picture's name, and an entry inside a real archive. Going through any of them is a missing
  // path, not a missing file.
  test::WriteFile(dir_ / "notes.txt", std::string(600, 'x'));
  test::WriteFile(dir_ / "A.PI", "Pi\x1a");
  for (const char* path : {"notes.txt/A.PI", "A.PI/B.PI", "CG.LZH/A.PI/B.PI"}) {
    EXPECT_EQ(dos_.Open(At(path), access::kReadOnly).error, dos_error::kPathNotFound) << path;
    EXPECT_FALSE(dos_.IsFolder(At(path))) << path;
  }
  EXPECT_FALSE(dos_.IsFolder(At("notes.txt")));
  EXPECT_FALSE(dos_.IsFolder(At("A.PI")));
}

}  // namespace
}  // namespace orv::platform
