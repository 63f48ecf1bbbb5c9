// Pictures in archives with the built program: an archive shows as the folder it was made of
// (the same screens and console text), D and C read from it, writes into it are refused, and
// damaged or hostile archives say so and lead nowhere outside themselves.
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "support/archives.h"
#include "support/file_tree.h"
#include "support/run_orv.h"
#include "support/run_pi2png.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Builds each archive in a temporary directory, runs orv there as a separate process, and judges
// it by exit status, console text, snapshots and the state of the directory. Three fixtures divide
// the work. One pairs every archive tool with the plain folder it packed and expects equal
// results. One holds single archives made by hand. One runs a table of malformed archives through
// both orv and pi2png. Tests that expect nothing to change take the directory's state once the
// archive exists and compare it again after the runs.
const std::string kSakura = "\xE6\xA1\x9C.pi";

// One row for ArchiveRun. The label becomes the last part of the test's name, so it must be unique
// and made of letters and digits.
struct ToolCase {
  const char* label;
  ArchiveTool tool;
  const char* archive;  // its name, which says what it is only to a reader of the test
};

const ToolCase kTools[] = {
    {.label = "LzhStoredLevel0", .tool = ArchiveTool::kJlhaStored0, .archive = "cg.lzh"},
    {.label = "Lh5Level1", .tool = ArchiveTool::kJlhaLh5Level1, .archive = "cg.lzh"},
    {.label = "Lh6Level2", .tool = ArchiveTool::kJlhaLh6Level2, .archive = "cg.lzh"},
    {.label = "Lh7Level2", .tool = ArchiveTool::kJlhaLh7Level2, .archive = "CG.LZH"},
    {.label = "ZipCp932Names", .tool = ArchiveTool::kZipCp932, .archive = "cg.zip"},
    {.label = "ZipUtf8Names", .tool = ArchiveTool::kZipUtf8, .archive = "cg.zip"},
    {.label = "Tar", .tool = ArchiveTool::kTar, .archive = "cg.tar"},
    {.label = "TarGz", .tool = ArchiveTool::kTarGz, .archive = "cg.tar.gz"},
    {.label = "TarXz", .tool = ArchiveTool::kTarXz, .archive = "cg.txz"},
    {.label = "SevenZip", .tool = ArchiveTool::k7z, .archive = "cg.7z"},
    {.label = "Cab", .tool = ArchiveTool::kCab, .archive = "cg.cab"},
    // A name Shift-JIS cannot write: its folders get drive letters, the archive an alias.
    {.label = "NameWithoutShiftJis", .tool = ArchiveTool::kJlhaLh5Level1, .archive = "caf\xC3\xA9.lzh"},
    // Recognised by what it holds, not by its name.
    {.label = "LzhNamedOtherwise", .tool = ArchiveTool::kJlhaLh5Level1, .archive = "pictures"},
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.label; }

// Maps file name to contents, so the unspecified order of a directory listing cannot affect a
// comparison. A missing folder gives an empty map; callers need a check of their own that there
// was something to compare.
std::map<std::string, std::string> Snapshots(const fs::path& folder) {
  std::map<std::string, std::string> shots;
  if (!fs::exists(folder)) return shots;
  for (const auto& entry : fs::directory_iterator(folder)) shots[entry.path().filename()] = ReadFile(entry.path());
  return shots;
}

// Uses stat to get the nanoseconds too. When stat fails the expectation is recorded and the zeroed
// structure gives a time of 0.
timespec ModificationTime(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

class ArchiveRun : public testing::TestWithParam<ToolCase> {
 protected:
  // GetParam() is already valid while the fixture is constructed, and dir_ and archive_, though
  // declared further down, are initialised before this body runs.
  ArchiveRun() {
    WritePictureFolder(dir_ / "pics");
    MakeArchive(GetParam().tool, dir_ / "pics", dir_ / archive_);
  }

  // The run over the archive and over the folder, each with the patterns given for "X".
  struct Pair {
    RunResult archive, folder;
  };
  // Both runs get the same keys and the same working directory and differ only in the name put for
  // "X" and the snapshot folder, so any difference in the results comes from reading the archive.
  Pair RunBoth(const std::string& keys, const std::vector<std::string>& patterns) {
    const auto run = [&](const std::string& x, const std::string& shots) {
      std::vector<std::string> args{"--headless", "--keys=" + keys, "--snapshots=" + (dir_ / shots).string(), "/k"};
      for (const std::string& p : patterns) args.push_back(p == "X" ? x : x + p.substr(1));
      return RunOrv(args, dir_.path());
    };
    // Braces evaluate from left to right: the archive is run first, then the folder.
    return {run(archive_, "from-archive"), run("pics", "from-folder")};
  }

  TempDir dir_;
  const std::string archive_ = GetParam().archive;
};

TEST_P(ArchiveRun, ShowsWhatTheUnpackedFolderShows) {
  // The archive whole, a folder in it, a pattern into it; D shows a document read from it.
  const Pair runs = RunBoth("d        ", {"X", "X/sub/*.pi", "X/A*", "X/" + kSakura});
  // The folder's run is the reference; if it failed, agreement with it would prove nothing, so the
  // test stops here.
  ASSERT_EQ(runs.folder.status, 0) << runs.folder.err;
  EXPECT_EQ(runs.archive.status, 0) << runs.archive.err;
  EXPECT_EQ(runs.archive.err, "");
  EXPECT_EQ(runs.archive.out, runs.folder.out);
  for (const char* title : {"aurora.pi\t", "valley.pi\t"}) EXPECT_NE(runs.archive.out.find(title), std::string::npos) << title;
  EXPECT_NE(runs.archive.out.find(kSakura + "\t"), std::string::npos);
  const auto from_archive = Snapshots(dir_ / "from-archive"), from_folder = Snapshots(dir_ / "from-folder");
  // Two empty maps would compare equal, so a minimum number of screens is required first.
  EXPECT_GE(from_archive.size(), 5u);
  // Compared inside EXPECT_TRUE so that a failure does not print the contents of every snapshot.
  EXPECT_TRUE(from_archive == from_folder) << "the screens differ";
}

TEST_P(ArchiveRun, CopiesPictureAndDocumentOutWithTheirTimes) {
  // Made before the state is taken, so that just the two copies have to be erased from the later
  // state.
  fs::create_directory(dir_ / "keep");
  const TreeState archive_before = StateOf(dir_.path());
  // F9 is 'C'.
  const RunResult run = RunOrv({"--headless", "--keys=<F9>keep<Enter>", "/k", archive_ + "/sub/valley"}, dir_.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // The pattern names no extension, and the document is expected to come along with its picture.
  for (const char* name : {"valley.pi", "valley.doc"}) {
    const fs::path copy = dir_ / "keep" / name;
    ASSERT_TRUE(fs::exists(copy)) << name;
    EXPECT_EQ(ReadFile(copy), ReadFile(dir_ / "pics/sub" / name)) << name;
    const timespec t = ModificationTime(copy);
    // Every row of kTools must give back this one constant, so it has to be a time that each of
    // those formats can store exactly.
    EXPECT_EQ(t.tv_sec, kPictureTime) << name;
    EXPECT_EQ(t.tv_nsec, 0) << name;
  }
  TreeState after = StateOf(dir_.path());
  // What is left must equal the earlier state: neither the archive nor the folder it was made of
  // has changed, and no stray file has appeared.
  after.erase("keep/valley.pi");
  after.erase("keep/valley.doc");
  EXPECT_EQ(after, archive_before);
}

INSTANTIATE_TEST_SUITE_P(Tools, ArchiveRun, testing::ValuesIn(kTools),
                         [](const testing::TestParamInfo<ToolCase>& tool) { return tool.param.label; });

class ArchiveFiles : public testing::Test {
 protected:
  std::string Picture() const { return ReadFile(std::string(ORV_SOURCE_DIR) + "/samples/aurora.pi"); }
  TempDir dir_;
};

// The archive is both source and destination, named at the prompt as a folder would be. The exit
// status is the number in the runtime error message.
TEST_F(ArchiveFiles, WritingIntoAnArchiveIsRefusedAsOnAWriteProtectedDisk) {
  WriteFile(dir_ / "cg.lzh", LzhArchive({{.name = "A.PI", .data = Picture()}}));
  const TreeState before = StateOf(dir_.path());
  const RunResult run = RunOrv({"--headless", "--keys=<F9>cg.lzh<Enter>", "/k", "cg.lzh/A"}, dir_.path());
  EXPECT_EQ(run.status, 19) << run.err;
  EXPECT_NE(run.out.find("Runtime error 019 at "), std::string::npos) << run.out;
  EXPECT_EQ(StateOf(dir_.path()), before);
}

// Both names promise an archive and the contents decide otherwise. An mtree list can name a file
// on disk as the contents of an entry, so opening it as a folder could show files that are not in
// it.
TEST_F(ArchiveFiles, AnEmptyFileAndAnMtreeListAreFilesNotFolders) {
  WriteFile(dir_ / "empty.lzh", "");
  WriteFile(dir_ / "list.zip", "#mtree\n./passwd type=file contents=/etc/passwd\n");
  for (const char* name : {"empty.lzh", "list.zip"}) {
    const RunResult run = RunOrv({"--headless", "--exact-names", "/k", name}, dir_.path());
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_NE(run.err.find(std::string(name) + ": not a Pi file"), std::string::npos) << run.err;
  }
}

// A tar begins with the name of its first entry, so packing a folder called "Pi" puts the two
// signature bytes of a picture at the very start.
TEST_F(ArchiveFiles, ATarWhoseFirstNameStartsAsAPictureDoesIsAnArchive) {
  fs::create_directory(dir_ / "Pi");
  WriteFile(dir_ / "Pi/aurora.pi", Picture());
  ASSERT_EQ(RunProgram("/bin/tar", {"-cf", "pictures.tar", "Pi"}, {.cwd = dir_.path()}).status, 0);
  // Confirms the premise: without these two bytes the test would pass without trying the ambiguous
  // case.
  ASSERT_EQ(ReadFile(dir_ / "pictures.tar").substr(0, 2), "Pi");
  const RunResult run = RunOrv({"--headless", "/k", "pictures.tar/Pi"}, dir_.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("aurora.pi\t"), std::string::npos) << run.out;
}

TEST_F(ArchiveFiles, AnLzhWhoseFirstHeaderReadsAsAPictureIsAnArchive) {
  // An 80-byte header ('P') whose checksum is 69h ('i'): a name of 58 bytes, two of them chosen.
  std::string archive, name;
  // The checksum is a sum of bytes, so the two characters count through their total, which runs
  // from 96 to 244: 149 of the 256 values a byte can have. A hit is therefore not certain if other
  // header fields change. Once found, it ends both loops and leaves name and archive as they were.
  for (char a = '0'; a <= 'z' && archive.substr(0, 2) != "Pi"; ++a) {
    for (char b = '0'; b <= 'z' && archive.substr(0, 2) != "Pi"; ++b) {
      // The braces make a string of the two characters; with parentheses it would be a copies of
      // b. The length is 2 + 53 + 3 = 58, which keeps the header at 80 bytes.
      name = std::string{a, b} + std::string(53, 'x') + ".pi";
      archive = LzhArchive({{.name = name, .data = Picture()}});
    }
  }
  ASSERT_EQ(archive.substr(0, 2), "Pi");
  WriteFile(dir_ / "cg.lzh", archive);
  const RunResult run = RunOrv({"--headless", "/k", "cg.lzh"}, dir_.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(name + "\t"), std::string::npos) << run.out;
}

// One row for HostileArchive: how to make the archive and what both programs must say about it.
struct HostileCase {
  const char* label;
  // Writes the archive "bad.lzh" (or another name, returned) into the folder.
  std::function<std::string(const fs::path& dir, const std::string& picture)> make;
  const char* line;        // what standard error says
  // Must have a stem of four letters, since the test takes the first four characters to find the
  // PNG, and must hold the sample picture unchanged.
  const char* shown;       // a picture shown all the same
  const char* converted = nullptr;  // what pi2png says, when it is not the same line
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.label; }

// Returns the name relative to dir, which is the working directory of the runs and the form the
// expected messages quote.
std::string Lzh(const fs::path& dir, const std::vector<LzhEntry>& entries) {
  WriteFile(dir / "bad.lzh", LzhArchive(entries));
  return "bad.lzh";
}

// A tar.gz of a few megabytes whose second entry unpacks to 2 GiB of zeros: the same deflate
// block of a mebibyte over and over.
constexpr const char* kTarGzBombScript = R"(
import struct, sys, tarfile, zlib
picture = open(sys.argv[1], 'rb').read()
def header(name, size):
    info = tarfile.TarInfo(name)
    info.size, info.mtime = size, 1234567890
    return info.tobuf(format=tarfile.USTAR_FORMAT)
def padded(data):
    return data + b'\0' * (-len(data) % 512)
deflate = zlib.compressobj(6, zlib.DEFLATED, -15)
out = bytearray(deflate.compress(header('good.pi', len(picture)) + padded(picture) + header('bomb.bin', 2 ** 31)))
out += deflate.flush(zlib.Z_FULL_FLUSH)
mebibyte = deflate.compress(b'\0' * 2 ** 20) + deflate.flush(zlib.Z_FULL_FLUSH)
out += mebibyte * 2048
out += deflate.compress(header('after.pi', len(picture)) + padded(picture) + b'\0' * 1024) + deflate.flush()
with open('bomb.tgz', 'wb') as f:
    f.write(b'\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03' + bytes(out) + struct.pack('<II', 0, 0))
)";

// Each row also packs an intact good.pi, so a program that rejected the whole archive would fail.
// It stands first where reading cannot go on past the damage, and after the bad entry where that
// entry alone is to be skipped.
const HostileCase kHostile[] = {
    {.label = "DotDot",
     .make = [](const fs::path& d, const std::string& p) { return Lzh(d, {{.name = "..\\..\\evil.pi", .data = p}, {.name = "../evil2.pi", .data = p}, {.name = "good.pi", .data = p}}); },
     .line = "its name leads outside the archive",
     .shown = "good.pi"},
    {.label = "Absolute",
     .make = [](const fs::path& d, const std::string& p) { return Lzh(d, {{.name = "/tmp/evil.pi", .data = p}, {.name = "good.pi", .data = p}}); },
     .line = "its name is absolute",
     .shown = "good.pi"},
    {.label = "DamagedHeader",
     .make = [](const fs::path& d, const std::string& p) { return Lzh(d, {{.name = "good.pi", .data = p}, {.name = "next.pi", .data = p, .bad_checksum = true}}); },
     .line = "'bad.lzh' is damaged after 'bad.lzh/good.pi'",
     .shown = "good.pi"},
    {.label = "Truncated",
     .make = [](const fs::path& d, const std::string& p) {
       const std::string whole = LzhArchive({{.name = "good.pi", .data = p}, {.name = "cut.pi", .data = p}});
       // Drops half a picture's length from the end: with 10,000 bytes the last 5,000 go. The
       // header of cut.pi stays whole, which is why the message can name it.
       WriteFile(d / "bad.lzh", whole.substr(0, whole.size() - p.size() / 2));
       return std::string("bad.lzh");
     },
     .line = "'bad.lzh' is damaged after 'bad.lzh/cut.pi'",
     .shown = "good.pi"},
    {.label = "Bomb",
     .make = [](const fs::path& d, const std::string& p) { return Lzh(d, {{.name = "bomb.pi", .data = p, .method = "-lh5-", .original_size = 0xFFFFFFF0}, {.name = "good.pi", .data = p}}); },
     .line = "skipped 'bad.lzh/bomb.pi': 4294967280 bytes, more than the 64 MiB a picture or document can be",
     .shown = "good.pi"},
    {.label = "MethodLibarchiveLacks",
     .make = [](const fs::path& d, const std::string& p) { return Lzh(d, {{.name = "old.pi", .data = p, .method = "-lh1-"}, {.name = "good.pi", .data = p}}); },
     .line = "cannot read 'bad.lzh/old.pi': ",
     .shown = "good.pi",
     .converted = "bad.lzh/old.pi: cannot read: "},
    {.label = "PasswordProtected",
     .make = [](const fs::path& d, const std::string& p) {
       WriteFile(d / "good.pi", p);
       WriteFile(d / "secret.pi", p);
       // The password applies to this call alone; the second call adds good.pi to the same archive
       // unencrypted. Failures are recorded with EXPECT because ASSERT cannot be used in a
       // function that returns a value.
       EXPECT_EQ(RunProgram("/usr/bin/7z", {"a", "-bd", "-tzip", "-psecret", "locked.zip", "secret.pi"}, {.cwd = d}).status, 0);
       EXPECT_EQ(RunProgram("/usr/bin/7z", {"a", "-bd", "-tzip", "locked.zip", "good.pi"}, {.cwd = d}).status, 0);
       // The loose files go, so that the pictures can come from nowhere but the archive.
       fs::remove(d / "good.pi");
       fs::remove(d / "secret.pi");
       return std::string("locked.zip");
     },
     .line = "cannot read 'locked.zip/secret.pi': password-protected",
     .shown = "good.pi",
     .converted = "locked.zip/secret.pi: cannot read: password-protected"},
    {.label = "TarGzBomb",
     .make = [](const fs::path& d, const std::string&) {
       const std::string picture = std::string(ORV_SOURCE_DIR) + "/samples/aurora.pi";
       // The script reads the sample itself, the same file the test compares with. Its 2,048
       // blocks of 1 MiB pass the 512 MiB limit a quarter of the way through bomb.bin.
       EXPECT_EQ(RunProgram("/usr/bin/python3", {"-c", kTarGzBombScript, picture}, {.cwd = d}).status, 0);
       return std::string("bomb.tgz");
     },
     .line = "'bomb.tgz' is read up to 'bomb.tgz/bomb.bin': more than 512 MiB to unpack",
     .shown = "good.pi"},
    {.label = "LinkOutside",
     .make = [](const fs::path& d, const std::string& p) {
       fs::create_directory(d / "t");
       WriteFile(d / "t/good.pi", p);
       fs::create_symlink("/etc/passwd", d / "t/link.pi");
       // Without an option to follow links, tar stores the link itself and not the file it points
       // to.
       EXPECT_EQ(RunProgram("/bin/tar", {"-czf", "../links.tgz", "good.pi", "link.pi"}, {.cwd = d / "t"}).status, 0);
       fs::remove_all(d / "t");
       return std::string("links.tgz");
     },
     .line = "skipped 'links.tgz/link.pi': a link, not followed",
     .shown = "good.pi"},
};


class HostileArchive : public testing::TestWithParam<HostileCase> {
 protected:
  TempDir dir_;
};

TEST_P(HostileArchive, SaysWhatItPassesOverAndWritesNothingOutside) {
  const std::string picture = ReadFile(std::string(ORV_SOURCE_DIR) + "/samples/aurora.pi");
  const std::string archive = GetParam().make(dir_.path(), picture);
  // Taken after make, which leaves its archive here, and before keep exists; keep and png are
  // filtered out of the later state.
  const TreeState before = StateOf(dir_.path());
  fs::create_directory(dir_ / "keep");
  // Every picture, each copied out.
  const RunResult run = RunOrv({"--headless", "--keys=<F9>keep<Enter>cccc", "/k", archive}, dir_.path(), 30);
  EXPECT_NE(run.err.find(GetParam().line), std::string::npos) << run.err;
  EXPECT_NE(run.out.find(std::string(GetParam().shown) + "\t"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFile(dir_ / "keep" / GetParam().shown), picture);
  // pi2png over it: the same line, and nothing written outside its destination.
  const RunResult converted = RunPi2png({"-d", "png", archive}, dir_.path());
  // The good picture is converted, yet the status is 1 because something was passed over.
  EXPECT_EQ(converted.status, 1);
  const char* converted_line = GetParam().converted ? GetParam().converted : GetParam().line;
  EXPECT_NE(converted.err.find(converted_line), std::string::npos) << converted.err;
  // pi2png puts an archive's pictures in a folder named after it: good.pi in bad.lzh is expected
  // at png/bad/good.png.
  const std::string stem = archive.substr(0, archive.find('.'));
  EXPECT_TRUE(fs::exists(dir_ / "png" / stem / (std::string(GetParam().shown).substr(0, 4) + ".png"))) << converted.err;
  TreeState after = StateOf(dir_.path());
  // Matches by prefix, so no case may give its archive a name that starts with "keep" or "png", or
  // its changes would go unseen.
  std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("keep") || entry.first.starts_with("png"); });
  EXPECT_EQ(after, before);
  for (const auto& [path, state] : StateOf(dir_ / "png")) EXPECT_EQ(path.find(".."), std::string::npos) << path;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileArchive, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<HostileCase>& hostile) { return hostile.param.label; });

}  // namespace
}  // namespace orv::test
