/*
 * Checks the copying of an image, and of the document beside it, to a directory that the user
 * types at a prompt. The fixture runs a small machine in a fresh directory, with a scripted host
 * supplying the keys and a string collecting the console output. A test types the answer and
 * injects its faults first, then runs the copy, then compares files, times, console text and open
 * handles. The destination lives in the fixture and carries over between copies of one test, so a
 * second copy asks again only if the first left it empty.
 */
#include "docs/copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "docs/working_directory.h"
#include "platform/file_layer.h"
#include "support/scripted_host.h"

namespace orv::docs {
namespace {

namespace fs = std::filesystem;
using platform::Machine;
using Op = platform::InjectedFault::Operation;
using namespace std::string_literals;

// "コピー先 : " in Shift-JIS.
const std::string kQuestion = "\x83\x52\x83\x73\x81\x5B\x90\xE6 : ";

// A file's modification time to the nanosecond.
timespec ModificationTime(const fs::path& path) {
  // Zeroed, so that a failed stat gives a zero time and a failed expectation, not stray values.
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

void SetModificationTime(const fs::path& path, std::int64_t seconds, long nanoseconds) {
  // The first entry is the access time, which UTIME_OMIT leaves as it is.
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string Bytes(std::size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  // i * 131 alone repeats every 256 bytes. The i >> 7 term shifts the pattern by 2 each time, so
  // blocks copied in the wrong order or twice do not look right by chance.
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
  return bytes;
}

// A machine with the smallest WorkArea, so that a file of a few KB takes several blocks, and a
// folder "src" holding an image and its document with times of their own.
class CopyTest : public ::testing::Test {
 protected:
  // With the smallest WorkArea this takes several blocks, and the last one is a short one.
  static constexpr std::size_t kImageBytes = 3000;

  CopyTest() : pc_(platform::kMinimumWorkParagraphs) {
    pc_.SetHost(&host_);
    test::CaptureConsole(pc_, console_);
    fs::create_directory(dir_.path() / "src");
    fs::create_directory(dir_.path() / "out");
    image_ = Bytes(kImageBytes, 1);
    document_ = "about the picture\r\n" + Bytes(700, 2);
    test::WriteFile(dir_.path() / "src/PIC.PI", image_);
    test::WriteFile(dir_.path() / "src/PIC.doc", document_);
    // The two times differ in seconds and in nanoseconds, so a swapped or truncated time is
    // noticed.
    SetModificationTime(dir_.path() / "src/PIC.PI", 1'234'567'890, 123'456'789);
    SetModificationTime(dir_.path() / "src/PIC.doc", 1'300'000'001, 987'654'321);
  }

  CopyBuffer Buffer() const { return {pc_.memory.Segment(), pc_.memory.Paragraphs()}; }

  // The exit code, or -1 when the copy returned.
  int Copy(std::string_view path) {
    // RunToEnd catches the end of the program, so a runtime error becomes an exit code here and
    // does not stop the test run. The question is asked inside this call, so the keys must be
    // typed before it.
    return test::RunToEnd([&] { CopyImageAndDocument(pc_, destination_, Buffer(), path); });
  }

  void ExpectSameFile(const fs::path& copy, const fs::path& source) {
    EXPECT_EQ(test::ReadFile(copy), test::ReadFile(source)) << copy;
    const timespec a = ModificationTime(copy), b = ModificationTime(source);
    EXPECT_EQ(a.tv_sec, b.tv_sec) << copy;
    EXPECT_EQ(a.tv_nsec, b.tv_nsec) << copy;
  }

  // Beyond the contents this looks at the nanoseconds, which would change if a source were written
  // again with the same bytes.
  void ExpectSourcesUnchanged() {
    EXPECT_EQ(test::ReadFile(dir_.path() / "src/PIC.PI"), image_);
    EXPECT_EQ(test::ReadFile(dir_.path() / "src/PIC.doc"), document_);
    EXPECT_EQ(ModificationTime(dir_.path() / "src/PIC.PI").tv_nsec, 123'456'789);
    EXPECT_EQ(ModificationTime(dir_.path() / "src/PIC.doc").tv_nsec, 987'654'321);
  }

  // Members go in reverse order, so the machine is destroyed before the host it was given and
  // before the directory its files are in.
  test::InFreshDirectory dir_;
  test::ScriptedHost host_;
  Machine pc_;
  std::string console_;
  PathString destination_;
  std::string image_;
  std::string document_;
};

TEST_F(CopyTest, CopiesImageAndDocumentWithTheirBytesAndTimes) {
  host_.TypeText("out\r");

  EXPECT_EQ(Copy("src\\PIC.PI"), -1);

  ExpectSameFile(dir_.path() / "out/PIC.PI", dir_.path() / "src/PIC.PI");
  ExpectSameFile(dir_.path() / "out/PIC.doc", dir_.path() / "src/PIC.doc");
  EXPECT_EQ(console_, kQuestion + "out\r\n");  // the answer echoed, then nothing more
  // The stored destination has its separator added, ready for a file name to be put behind it.
  EXPECT_EQ(destination_.View(), "out\\");
  EXPECT_EQ(pc_.dos.OpenHandles(), 0);
  ExpectSourcesUnchanged();
}

TEST_F(CopyTest, CopiesAnImageWithoutADocument) {
  fs::remove(dir_.path() / "src/PIC.doc");
  host_.TypeText("out\r");

  EXPECT_EQ(Copy("src/PIC.PI"), -1);

  ExpectSameFile(dir_.path() / "out/PIC.PI", dir_.path() / "src/PIC.PI");
  // The one entry is the image, so a missing document leaves neither an empty file nor a report.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "out"), fs::directory_iterator()), 1);
  EXPECT_EQ(console_, kQuestion + "out\r\n");
}

// The copy is named as the file it copies: on DOS the two spellings are one name, here they are two.
TEST_F(CopyTest, ADocumentSpelledInAnotherCaseIsCopiedUnderItsOwnName) {
  fs::rename(dir_.path() / "src/PIC.doc", dir_.path() / "src/PIC.DOC");
  host_.TypeText("out\r");

  EXPECT_EQ(Copy("src/PIC.PI"), -1);

  ExpectSameFile(dir_.path() / "out/PIC.DOC", dir_.path() / "src/PIC.DOC");
  EXPECT_FALSE(fs::exists(dir_.path() / "out/PIC.doc"));
}

// The document is found from the parts of the path: a '.' in a directory name does not cut it.
TEST_F(CopyTest, FindsTheDocumentBesideAnImageInADottedDirectory) {
  fs::rename(dir_.path() / "src", dir_.path() / "my.pics");
  host_.TypeText("out\r");

  EXPECT_EQ(Copy("my.pics/PIC.PI"), -1);

  ExpectSameFile(dir_.path() / "out/PIC.PI", dir_.path() / "my.pics/PIC.PI");
  ExpectSameFile(dir_.path() / "out/PIC.doc", dir_.path() / "my.pics/PIC.doc");
}

TEST_F(CopyTest, AsksOnceAndKeepsTheAnswer) {
  host_.TypeText("out\r");
  test::WriteFile(dir_.path() / "src/TWO.PI", "second");

  EXPECT_EQ(Copy("src/PIC.PI"), -1);
  // The script is used up: another question would end the run at its wait.
  EXPECT_EQ(Copy("src/TWO.PI"), -1);

  EXPECT_EQ(console_, kQuestion + "out\r\n");
  EXPECT_EQ(test::ReadFile(dir_.path() / "out/TWO.PI"), "second");
  // Three letters and Enter. The second copy waits for no key at all.
  EXPECT_EQ(host_.waits, 4);  // the four keys of the one answer
}

TEST_F(CopyTest, AnEmptyAnswerCopiesNothingAndAsksAgain) {
  host_.TypeText("\r");
  EXPECT_EQ(Copy("src/PIC.PI"), -1);
  // An empty destination means "not yet answered", which is why the next copy asks again and does
  // not write to the current directory.
  EXPECT_TRUE(destination_.empty());
  EXPECT_TRUE(fs::is_empty(dir_.path() / "out"));

  host_.TypeText("out\r");
  EXPECT_EQ(Copy("src/PIC.PI"), -1);
  EXPECT_EQ(console_, kQuestion + "\r\n" + kQuestion + "out\r\n");
  EXPECT_TRUE(fs::exists(dir_.path() / "out/PIC.PI"));
}

TEST_F(CopyTest, TheAnswerIsTypedWithBackspace) {
  host_.TypeText("oux");
  // Two backspaces leave "o" of "oux", and "ut" completes it to "out".
  host_.Type(platform::key::kBackspace);
  host_.Type(platform::key::kBackspace);
  host_.TypeText("ut\r");

  EXPECT_EQ(Copy("src/PIC.PI"), -1);

  EXPECT_EQ(destination_.View(), "out\\");
  EXPECT_TRUE(fs::exists(dir_.path() / "out/PIC.PI"));
}

// An answer, the destination it should be stored as and the place where the copy should then be
// found.
struct AnswerCase {
  std::string name;
  std::string answer;       // as typed, in Shift-JIS
  std::string destination;  // CopyDestination afterwards
  std::string image_copy;   // where the image's copy lands, a host path under the directory
};
// GoogleTest finds this by the argument's type and prints the name in its messages, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class CopyAnswerTest : public CopyTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(CopyAnswerTest, SeparatorRule) {
  const AnswerCase& c = GetParam();
  fs::create_directories(dir_.path() / "out/pics");
  // The host directory is named in UTF-8, while the answer types the same character in Shift-JIS.
  // The test therefore also covers the conversion between the two.
  fs::create_directories(dir_.path() / "out/\xE8\xA1\xA8");  // 表
  host_.TypeText(c.answer + "\r");

  EXPECT_EQ(Copy("src\\PIC.PI"), -1);

  EXPECT_EQ(destination_.View(), c.destination);
  EXPECT_EQ(test::ReadFile(dir_.path() / c.image_copy), image_);
}

// A backslash is added unless the answer already ends in a separator or in a drive's colon: "A:"
// stays as it is, since "A:\" would be the root and not the current directory. The added separator
// is a backslash even after an answer with slashes.
INSTANTIATE_TEST_SUITE_P(
    Answers, CopyAnswerTest,
    ::testing::Values(AnswerCase{"BackslashAppended", "out\\pics", "out\\pics\\", "out/pics/PIC.PI"},
                      AnswerCase{"BackslashKept", "out\\pics\\", "out\\pics\\", "out/pics/PIC.PI"},
                      AnswerCase{"SlashesWithBackslashAppended", "out/pics", "out/pics\\", "out/pics/PIC.PI"},
                      AnswerCase{"SlashKept", "out/pics/", "out/pics/", "out/pics/PIC.PI"},
                      AnswerCase{"DriveWithDirectory", "C:out\\pics", "C:out\\pics\\", "out/pics/PIC.PI"},
                      AnswerCase{"DriveAloneIsTheCurrentDirectory", "A:", "A:", "PIC.PI"},
                      // The answer is read as Shift-JIS: the trail byte 5Ch of 表 (95h 5Ch) is no separator.
                      AnswerCase{"TrailByte5CIsNoSeparator", "out/\x95\x5C", "out/\x95\x5C\\",
                                 "out/\xE8\xA1\xA8/PIC.PI"},
                      AnswerCase{"BackslashAfterADoubleByteCharacter", "out/\x95\x5C\\", "out/\x95\x5C\\",
                                 "out/\xE8\xA1\xA8/PIC.PI"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(CopyTest, ALongAnswerIsKeptWhole) {
  host_.TypeText(std::string(300, 'd') + "\r");

  EXPECT_EQ(Copy("src/PIC.PI"), platform::dos_error::kPathNotFound);  // no such directory

  // 300 typed characters and the added backslash make 301 bytes, all of them kept.
  EXPECT_EQ(destination_.View(), std::string(300, 'd') + "\\");
}

// Cut to the 4,095 bytes that a path holds, the name would be some other file's: here the file
// "PIC." in the directory that the destination names.
TEST_F(CopyTest, ADestinationNameTooLongIsNotCut) {
  std::string long_dir = "out";
  for (int i = 0; i < 16; ++i) long_dir += "/" + std::string(250, 'x');
  // "out" and 16 parts of 251 bytes make 4,019. A slash and 70 letters bring it to 4,090, the
  // backslash to 4,091, and "PIC." fills the 4,095 exactly. "PIC.PI" is thus two bytes too long.
  long_dir += "/" + std::string(kPathMax - 4 - long_dir.size() - 2, 'v');
  fs::create_directories(long_dir);
  test::WriteFile(long_dir + "/PIC.", "keep");
  // With the destination set beforehand no question is asked, so the console shows the error
  // report alone.
  destination_.Assign(long_dir + "\\");
  ASSERT_EQ(destination_.size() + "PIC."s.size(), kPathMax);

  EXPECT_EQ(Copy("src/PIC.PI"), platform::dos_error::kPathNotFound);

  EXPECT_EQ(test::ReadFile(long_dir + "/PIC."), "keep");
  EXPECT_EQ(std::distance(fs::directory_iterator(long_dir), fs::directory_iterator()), 1);
  EXPECT_EQ(console_, "Runtime error 003 at 0004:0107.\r\n");
}

// Root passes by the permission bits; the immutable flag stops it as well.
bool RefusesWriting(const fs::path& path) {
  // Opening for reading and writing neither creates nor truncates, so the probe leaves the file as
  // it was.
  const int fd = open(path.c_str(), O_RDWR);
  if (fd >= 0) close(fd);
  return fd < 0;
}

void SetImmutable(const fs::path& path, bool on) {
  // Read access is enough for changing the flags, and the file may already refuse writing here. A
  // file system without these flags leaves the file unchanged without a report, so the caller has
  // to probe again.
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    // The other flags are read first and written back, so that only the immutable bit changes.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  close(fd);
}

TEST_F(CopyTest, CopiesAReadOnlySource) {
  const fs::path image = dir_.path() / "src/PIC.PI";
  fs::permissions(image, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The permission bits come first; the flag is tried when they do not stop this user. If writing
  // still works after both, the case cannot be set up and is skipped.
  if (!RefusesWriting(image)) SetImmutable(image, true);
  if (!RefusesWriting(image)) GTEST_SKIP() << "no way here to make a file refuse writing";
  host_.TypeText("out\r");

  const int end = Copy("src/PIC.PI");
  // Cleared before any check, because an immutable file cannot be deleted and would stay behind
  // when the directory is removed.
  SetImmutable(image, false);

  EXPECT_EQ(end, -1);
  ExpectSameFile(dir_.path() / "out/PIC.PI", image);
}

// A destination and an image path that lead to the same file by different spellings.
struct SelfCase {
  std::string name;
  std::string answer;
  std::string path;  // the image as the view names it
};
void PrintTo(const SelfCase& c, std::ostream* os) { *os << c.name; }

class CopyOntoItselfTest : public CopyTest, public ::testing::WithParamInterface<SelfCase> {};

TEST_P(CopyOntoItselfTest, LeavesTheSourceUnchanged) {
  const SelfCase& c = GetParam();
  // Made in all cases, though one of them uses it: the link gives the source directory a second
  // name that no comparison of path texts would match.
  fs::create_directory_symlink(dir_.path() / "src", dir_.path() / "link");
  host_.TypeText(c.answer + "\r");

  EXPECT_EQ(Copy(c.path), -1);

  ExpectSourcesUnchanged();
  EXPECT_TRUE(fs::is_empty(dir_.path() / "out"));
  // Image and document, and no temporary file beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "src"), fs::directory_iterator()), 2);
  EXPECT_EQ(pc_.dos.OpenHandles(), 0);
}

// The spellings differ by a detour through "..", by letter case and by a symbolic link. Comparing
// path strings would miss them, and a copy that opened its destination for writing could destroy
// the source.
INSTANTIATE_TEST_SUITE_P(
    Destinations, CopyOntoItselfTest,
    ::testing::Values(SelfCase{"SameDirectory", "src", "src/PIC.PI"},
                      SelfCase{"AnotherSpelling", "out/../src/", "src/PIC.PI"},
                      SelfCase{"CaseDifference", "SRC", "src/pic.pi"},
                      SelfCase{"SymbolicLink", "link", "src/PIC.PI"}),
    [](const auto& param_info) { return param_info.param.name; });

// The view's own image, in the current directory, also copied onto itself.
TEST_F(CopyTest, CopyingIntoTheSourcesDirectoryChangesNothingThere) {
  fs::current_path(dir_.path() / "src");
  // A drive without a directory means the current directory, which is now the one the image is in.
  host_.TypeText("A:\r");

  EXPECT_EQ(Copy("PIC.PI"), -1);

  fs::current_path(dir_.path());
  ExpectSourcesUnchanged();
}

TEST_F(CopyTest, CopiesBlockByBlockThroughTheStartOfTheWorkArea) {
  u8* work_area = pc_.memory.At(Buffer().work_area, 0);
  // A fill value that shows how far the copy has written into the WorkArea.
  std::memset(work_area, 0xEE, pc_.memory.Bytes());
  // The paragraph count is used as the number of bytes in a block, so a block is a sixteenth of
  // the WorkArea.
  const std::size_t block = Buffer().work_paragraphs;
  // Must not be 0 for the check below to show two blocks in the buffer.
  const std::size_t last_block = kImageBytes % block;

  EXPECT_EQ(test::RunToEnd([&] { CopyFile(pc_, Buffer(), "src/PIC.PI", "out/"); }), -1);

  // The last block over the one before it, and nothing past the block size.
  const std::string expected = image_.substr(kImageBytes - last_block) +
                               image_.substr(kImageBytes - block, block - last_block);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(work_area), block), expected);
  EXPECT_EQ(work_area[block], 0xEE);
  ExpectSameFile(dir_.path() / "out/PIC.PI", dir_.path() / "src/PIC.PI");
}

TEST_F(CopyTest, AMissingSourceCreatesNothing) {
  // A source that is not there is passed over without a report, and the copy returns as usual.
  // CopiesAnImageWithoutADocument relies on the same rule.
  EXPECT_EQ(test::RunToEnd([&] { CopyFile(pc_, Buffer(), "src/NONE.PI", "out/"); }), -1);
  EXPECT_TRUE(fs::is_empty(dir_.path() / "out"));
  EXPECT_EQ(console_, "");
}

TEST_F(CopyTest, AnExistingCopyIsReplaced) {
  // The older file is longer than the new one, so a copy written over it without cutting would
  // leave a tail of z.
  test::WriteFile(dir_.path() / "out/PIC.PI", std::string(10'000, 'z'));
  EXPECT_EQ(test::RunToEnd([&] { CopyFile(pc_, Buffer(), "src/PIC.PI", "out/"); }), -1);
  ExpectSameFile(dir_.path() / "out/PIC.PI", dir_.path() / "src/PIC.PI");
}

// The faults to inject, the answer to type and how the program should end.
struct CopyFaultCase {
  std::string name;
  std::vector<platform::InjectedFault> faults;
  std::string answer;
  int exit_code;
  std::string report;
  bool partial_copy_removed;
};
void PrintTo(const CopyFaultCase& c, std::ostream* os) { *os << c.name; }

class CopyFaultTest : public CopyTest, public ::testing::WithParamInterface<CopyFaultCase> {};

TEST_P(CopyFaultTest, EndsWithTheRuntimeErrorReport) {
  const CopyFaultCase& c = GetParam();
  // Injected before the copy starts, so that the fault is waiting when the named file reaches that
  // operation.
  for (const auto& fault : c.faults) pc_.dos.Inject(fault);
  host_.TypeText(c.answer + "\r");

  EXPECT_EQ(Copy("src/PIC.PI"), c.exit_code);

  EXPECT_EQ(console_, kQuestion + c.answer + "\r\n" + c.report);
  ExpectSourcesUnchanged();
  // Not checked for a source that fails to close, where the flag is false.
  if (c.partial_copy_removed) {
    EXPECT_TRUE(fs::is_empty(dir_.path() / "out"));  // no copy, and no temporary file either
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "out/PIC.doc"));  // the program ended before the document
}

// A write that comes up short without a DOS error is reported as 101, while a DOS error is
// reported and returned under its own number. The place in the report tells the steps apart:
// creating, reading, writing, the short write and the two closes each have their own.
INSTANTIATE_TEST_SUITE_P(
    Faults, CopyFaultTest,
    ::testing::Values(
        CopyFaultCase{"ShortWriteIsDiskWriteError", {{Op::kWrite, "out/PIC.PI", 1200, platform::dos_error::kNone}},
                      "out", platform::kDiskWriteError, "Runtime error 101 at 0004:0160.\r\n", true},
        CopyFaultCase{"ShortFirstWrite", {{Op::kWrite, "out/PIC.PI", 0, platform::dos_error::kNone}},
                      "out", platform::kDiskWriteError, "Runtime error 101 at 0004:0160.\r\n", true},
        CopyFaultCase{"WriteError", {{Op::kWrite, "out/PIC.PI", 600, platform::dos_error::kWriteFault}},
                      "out", platform::dos_error::kWriteFault, "Runtime error 029 at 0004:0152.\r\n", true},
        CopyFaultCase{"ReadError", {{Op::kRead, "src/PIC.PI", 1100, platform::dos_error::kReadFault}},
                      "out", platform::dos_error::kReadFault, "Runtime error 030 at 0004:0139.\r\n", true},
        CopyFaultCase{"MissingDirectory", {}, "nowhere", platform::dos_error::kPathNotFound,
                      "Runtime error 003 at 0004:0107.\r\n", true},
        CopyFaultCase{"WriteProtected", {{Op::kCreate, "out/PIC.PI", 0, platform::dos_error::kWriteProtected}},
                      "out", platform::dos_error::kWriteProtected, "Runtime error 019 at 0004:0107.\r\n", true},
        CopyFaultCase{"SourceClose", {{Op::kClose, "src/PIC.PI", 0, platform::dos_error::kInvalidHandle}},
                      "out", platform::dos_error::kInvalidHandle, "Runtime error 006 at 0004:01A4.\r\n", false},
        CopyFaultCase{"DestinationClose", {{Op::kClose, "out/PIC.PI", 0, platform::dos_error::kWriteFault}},
                      "out", platform::dos_error::kWriteFault, "Runtime error 029 at 0004:01B0.\r\n", true}),
    [](const auto& param_info) { return param_info.param.name; });

// The host ends the run in the middle of the copy, as it does when a signal comes: the older copy
// stays as it was and no temporary file is left.
class HostEndingTheRun : public test::ScriptedHost {
 public:
  // The answer is typed here, since this host takes the place of the fixture's.
  explicit HostEndingTheRun(int blocks) : blocks_left_(blocks) { TypeText("out\r"); }
  void FileWork(Machine& pc) override {
    // Ends the program at the given call, counted from 1: with 5, four calls pass and the fifth
    // does not return to the copy.
    if (--blocks_left_ == 0) pc.EndProgram(0);
  }

 private:
  int blocks_left_;
};

TEST_F(CopyTest, ARunEndedDuringTheCopyLeavesTheOldCopy) {
  test::WriteFile(dir_.path() / "out/PIC.PI", "older copy");
  HostEndingTheRun host(5);
  pc_.SetHost(&host);

  // 0 is the code given to EndProgram; a copy that ran through would give -1.
  EXPECT_EQ(Copy("src/PIC.PI"), 0);

  EXPECT_EQ(test::ReadFile(dir_.path() / "out/PIC.PI"), "older copy");
  // The single entry is the older copy, so the unfinished new one has been removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "out"), fs::directory_iterator()), 1);
  EXPECT_EQ(pc_.dos.OpenHandles(), 1);  // the source, closed when the program's end closes them all
  ExpectSourcesUnchanged();
}

TEST_F(CopyTest, ADocumentThatCannotBeCreatedEndsTheProgramAfterTheImage) {
  // The fault names the document alone, so the image is copied first and stays complete when the
  // program ends.
  pc_.dos.Inject({Op::kCreate, "out/PIC.doc", 0, platform::dos_error::kAccessDenied});
  host_.TypeText("out\r");

  EXPECT_EQ(Copy("src/PIC.PI"), platform::dos_error::kAccessDenied);

  ExpectSameFile(dir_.path() / "out/PIC.PI", dir_.path() / "src/PIC.PI");
  EXPECT_EQ(console_, kQuestion + "out\r\nRuntime error 005 at 0004:0107.\r\n");
}

}  // namespace
}  // namespace orv::docs
