// Copying the shown image and its document with the built program: the question on the
// terminal, the copies on disk with their sources' bytes and times, and the run-time error.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "pi_writer/pi_writer.h"
#include "platform/types.h"
#include "support/run_orv.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// "コピー先 : " as the terminal mirror writes it.
const std::string kQuestionUtf8 = "\xE3\x82\xB3\xE3\x83\x94\xE3\x83\xBC\xE5\x85\x88 : ";

timespec ModificationTime(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

void ExpectSameFile(const fs::path& copy, const fs::path& source) {
  ASSERT_TRUE(fs::exists(copy)) << copy;
  EXPECT_EQ(ReadFile(copy), ReadFile(source)) << copy;
  const timespec a = ModificationTime(copy), b = ModificationTime(source);
  EXPECT_EQ(a.tv_sec, b.tv_sec) << copy;
  EXPECT_EQ(a.tv_nsec, b.tv_nsec) << copy;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Two pictures with documents, in a folder "pics", times set to the nanosecond.
class CopyRunTest : public ::testing::Test {
 protected:
  CopyRunTest() {
    fs::create_directory(dir_ / "pics");
    fs::create_directory(dir_ / "keep");
    WritePicture("A", 80, 50, 3, 1'111'111'111, 111'111'111);
    WritePicture("B", 700, 30, 12, 1'222'222'222, 222'222'222);
    WriteFile(dir_ / "pics/A.DOC", "picture A\r\n");
    const timespec times[2] = {{0, UTIME_OMIT}, {1'333'333'333, 333'333'333}};
    EXPECT_EQ(utimensat(AT_FDCWD, (dir_ / "pics/A.DOC").c_str(), times, 0), 0);
  }

  void WritePicture(const std::string& name, int width, int height, u8 colour, time_t seconds, long nanoseconds) {
    tools::PiPicture picture = tools::FlatPicture(width, height, colour);
    for (int y = 0; y < height; ++y) picture.At((y * 7) % width, y) = static_cast<u8>(15 - colour);
    const fs::path path = dir_ / "pics" / (name + ".PI");
    WriteFile(path, tools::EncodePi(picture));
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  TempDir dir_;
};

TEST_F(CopyRunTest, AsksOnceAndCopiesEachImageWithItsDocument) {
  // F9 gives the scan code 43h, which is 'C'.
  const RunResult run = RunOrv({"--headless", "--keys=<F9>keep<Enter>c", "/k", "pics\\*"}, dir_.path());

  ASSERT_EQ(run.status, 0) << run.err;
  ExpectSameFile(dir_ / "keep/A.PI", dir_ / "pics/A.PI");
  ExpectSameFile(dir_ / "keep/A.DOC", dir_ / "pics/A.DOC");  // named as the file it copies
  ExpectSameFile(dir_ / "keep/B.PI", dir_ / "pics/B.PI");
  EXPECT_FALSE(fs::exists(dir_ / "keep/B.doc"));
  EXPECT_EQ(Count(run.out, kQuestionUtf8), 1u) << run.out;
  EXPECT_NE(run.out.find(kQuestionUtf8 + "keep\r\n"), std::string::npos) << run.out;
}

TEST_F(CopyRunTest, CopiesWithTheKeysTypedAhead) {
  // The first key only opens the key loop; 'C' ends it; the answer is read from the buffer.
  const RunResult run = RunOrv({"--headless", "--type-ahead=xCkeep/<Enter>", "pics/A"}, dir_.path());

  ASSERT_EQ(run.status, 0) << run.err;
  ExpectSameFile(dir_ / "keep/A.PI", dir_ / "pics/A.PI");
  ExpectSameFile(dir_ / "keep/A.DOC", dir_ / "pics/A.DOC");  // named as the file it copies
}

// A long answer typed ahead, far beyond the keyboard buffer's 15 keys, arrives whole.
TEST_F(CopyRunTest, ALongAnswerTypedAheadArrivesWhole) {
  const std::string folder = "keep/" + std::string(74, 'f');  // 79 characters
  fs::create_directories(dir_ / folder);
  const RunResult run = RunOrv({"--headless", "--type-ahead=xC" + folder + "<Enter>", "pics/A"}, dir_.path());

  ASSERT_EQ(run.status, 0) << run.err;
  ExpectSameFile(dir_ / folder / "A.PI", dir_ / "pics/A.PI");
  ExpectSameFile(dir_ / folder / "A.DOC", dir_ / "pics/A.DOC");
}

TEST_F(CopyRunTest, CopyIntoTheImagesOwnFolderLeavesItAlone) {
  const std::string before_image = ReadFile(dir_ / "pics/A.PI");
  const RunResult run = RunOrv({"--headless", "--keys=Cpics<Enter>", "/k", "pics/A"}, dir_.path());

  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir_ / "pics/A.PI"), before_image);
  EXPECT_EQ(ReadFile(dir_ / "pics/A.DOC"), "picture A\r\n");
  EXPECT_EQ(ModificationTime(dir_ / "pics/A.PI").tv_nsec, 111'111'111);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "pics"), fs::directory_iterator()), 3);
}

TEST_F(CopyRunTest, MissingDestinationEndsWithTheRuntimeError) {
  const RunResult run = RunOrv({"--headless", "--keys=Cnowhere<Enter>", "/k", "pics/A"}, dir_.path());

  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.out.find("Runtime error 003 at 0004:0107.\r\n"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

TEST_F(CopyRunTest, AFailedCopySaysWhyTheRunEnded) {
  struct Case {
    std::string answer;
    std::string line;
  };
  const Case cases[] = {
      {.answer = "nowhere\\deeper", .line = "orv: cannot copy into 'nowhere\\deeper': no such folder (DOS error 3); the run ended\n"},
      {.answer = "keep/no/", .line = "orv: cannot copy into 'keep/no/': no such folder (DOS error 3); the run ended\n"},
  };
  for (const Case& c : cases) {
    const RunResult run = RunOrv({"--headless", "--keys=C" + c.answer + "<Enter>", "/k", "pics/A"}, dir_.path());

    EXPECT_EQ(run.status, 3) << c.answer;
    EXPECT_EQ(run.err, c.line) << c.answer;
  }
}

// An answer longer than the program keeps goes on cut, and the host says so before the copy's
// own words.
TEST_F(CopyRunTest, AnAnswerLongerThanTheProgramKeepsIsCutAndSaidSo) {
  const std::string kept(kPathMax - 1, 'x');
  const RunResult run = RunOrv({"--headless", "--keys=C" + kept + "yyyy<Enter>", "/k", "pics/A"}, dir_.path());

  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "orv: the line typed is cut to its first " + std::to_string(kept.size()) +
                         " bytes, all the program keeps\n"
                         "orv: cannot copy into '" + kept + "': no such folder (DOS error 3); the run ended\n");
}

// A child's environment for the length of a test.
class HomeFolder {
 public:
  explicit HomeFolder(const fs::path& home) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    setenv("HOME", home.c_str(), 1);
  }
  ~HomeFolder() {
    if (old_) setenv("HOME", old_->c_str(), 1); else unsetenv("HOME");
  }
  HomeFolder(const HomeFolder&) = delete;
  HomeFolder& operator=(const HomeFolder&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST_F(CopyRunTest, ATildeAtTheStartOfTheAnswerIsTheHomeFolder) {
  fs::create_directories(dir_ / "home/keep");
  fs::create_directories(dir_ / "~x");
  const HomeFolder home(dir_ / "home");
  struct Case {
    std::string answer;
    fs::path copy;
  };
  const Case cases[] = {
      {.answer = "~", .copy = dir_ / "home/A.PI"},
      {.answer = "~/keep", .copy = dir_ / "home/keep/A.PI"},
      {.answer = "~\\keep\\", .copy = dir_ / "home/keep/A.PI"},
      {.answer = "~x", .copy = dir_ / "~x/A.PI"},           // a name that starts with '~' stays one
      {.answer = "keep/~", .copy = dir_ / "keep/~/A.PI"},  // only at the start
  };
  fs::create_directories(dir_ / "keep/~");
  for (const Case& c : cases) {
    fs::remove(c.copy);
    const RunResult run = RunOrv({"--headless", "--keys=C" + c.answer + "<Enter>", "/k", "pics/A"}, dir_.path());

    EXPECT_EQ(run.status, 0) << c.answer << run.err;
    ExpectSameFile(c.copy, dir_ / "pics/A.PI");
  }
}

}  // namespace
}  // namespace orv::test
