// A copy is written aside and put in place whole: a signal that ends the run in the middle of
// it leaves the destination folder with the old file or the whole new one and nothing else; a
// destination that is a link is replaced, never written through; a temporary file left by a
// killed run is never taken for a picture.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/view_fixture.h"
#include "support/file_tree.h"
#include "support/orv_process.h"
#include "support/run_orv.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

constexpr off_t kDocumentBytes = 48 << 20;  // mostly a hole: cheap to make, long to copy
const std::string kDocumentEnd = "END OF THE DOCUMENT";

// pics/A.PI with a large sparse document, and older copies of both in keep/.
class InterruptedCopy : public testing::Test {
 protected:
  InterruptedCopy() {
    fs::create_directories(dir / "pics");
    fs::create_directories(dir / "keep");
    WriteFile(dir / "pics/A.PI", Picture("new"));
    const int fd = open((dir / "pics/A.DOC").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(pwrite(fd, kDocumentEnd.data(), kDocumentEnd.size(), kDocumentBytes - static_cast<off_t>(kDocumentEnd.size())),
              static_cast<ssize_t>(kDocumentEnd.size()));
    close(fd);
    WriteFile(dir / "keep/A.PI", "old picture");
    WriteFile(dir / "keep/A.DOC", "old document");
  }

  // The copy of the document is whole: its size and its last bytes (a cut copy is shorter).
  bool WholeDocument(const fs::path& path) const {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || st.st_size != kDocumentBytes) return false;
    std::string tail(kDocumentEnd.size(), '\0');
    const int fd = open(path.c_str(), O_RDONLY);
    const ssize_t n = pread(fd, tail.data(), tail.size(), kDocumentBytes - static_cast<off_t>(tail.size()));
    close(fd);
    return n == static_cast<ssize_t>(tail.size()) && tail == kDocumentEnd;
  }

  TempDir dir;
};

struct Moment {
  int signal_number;
  int after_ms;
};

TEST_F(InterruptedCopy, LeavesTheOldFileOrTheWholeNewOne) {
  // A small WorkArea makes the copy's blocks small: the copy takes long enough to be hit.
  const std::vector<std::string> args = {"--headless", "--memory=600", "--keys=Ckeep<Enter>", "/k", "pics/A"};
  const Moment moments[] = {{SIGINT, 0},   {SIGTERM, 5},   {SIGINT, 20},   {SIGTERM, 40},  {SIGINT, 80},
                            {SIGTERM, 150}, {SIGINT, 300}, {SIGTERM, 600}, {SIGINT, 2000}};
  int interrupted = 0;
  for (const Moment& m : moments) {
    WriteFile(dir / "keep/A.PI", "old picture");
    WriteFile(dir / "keep/A.DOC", "old document");
    OrvProcess run(args, dir.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(m.after_ms));
    run.Signal(m.signal_number);
    const int status = run.WaitForEnd(10'000);
    ASSERT_NE(status, -1) << "still running " << m.after_ms << " ms after the start";
    if (WIFSIGNALED(status)) {
      ++interrupted;
      EXPECT_EQ(WTERMSIG(status), m.signal_number);
    }

    const TreeState keep = StateOf(dir / "keep");
    ASSERT_EQ(keep.size(), 2u) << "at " << m.after_ms << " ms: " << testing::PrintToString(keep);
    const std::string picture = ReadFile(dir / "keep/A.PI");
    EXPECT_TRUE(picture == "old picture" || picture == Picture("new")) << m.after_ms;
    EXPECT_TRUE(ReadFile(dir / "keep/A.DOC") == "old document" || WholeDocument(dir / "keep/A.DOC")) << m.after_ms;
  }
  EXPECT_GE(interrupted, 3);  // the signals did come while the run was going on
}

// Where the destination is a link, the link is replaced by the copy; what it pointed to stays.
struct LinkCase {
  const char* name;
  std::string target;  // empty: a file elsewhere in the test's folder
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkedDestination : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkedDestination, IsReplacedNotFollowed) {
  TempDir dir;
  fs::create_directories(dir / "pics");
  fs::create_directories(dir / "keep");
  fs::create_directories(dir / "elsewhere");
  WriteFile(dir / "pics/A.PI", Picture("new"));
  WriteFile(dir / "elsewhere/target.pi", "not to be touched");
  const std::string target = GetParam().target.empty() ? (dir / "elsewhere/target.pi").string() : GetParam().target;
  fs::create_symlink(target, dir / "keep/A.PI");
  const TreeState elsewhere = StateOf(dir / "elsewhere");

  const RunResult run = RunOrv({"--headless", "--keys=Ckeep<Enter>", "/k", "pics/A"}, dir.path());

  EXPECT_EQ(run.status, 0) << run.out;
  // Still a link, it is not read through: /dev/full would never end.
  ASSERT_FALSE(fs::is_symlink(dir / "keep/A.PI"));
  EXPECT_EQ(ReadFile(dir / "keep/A.PI"), Picture("new"));
  EXPECT_EQ(StateOf(dir / "keep").size(), 1u);
  EXPECT_EQ(StateOf(dir / "elsewhere"), elsewhere);
}

INSTANTIATE_TEST_SUITE_P(Targets, LinkedDestination,
                         testing::Values(LinkCase{"AFileElsewhere", ""}, LinkCase{"AFullDisk", "/dev/full"},
                                         LinkCase{"Nothing", "/nonexistent/x.pi"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A temporary file that a killed run left behind is never listed, whatever the pattern.
TEST(LeftOverCopy, IsNeverTakenForAPicture) {
  TempDir dir;
  WriteFile(dir / "a.pi", Picture("a"));
  WriteFile(dir / ".orv-partial-Q1w2E3.pi", Picture("partial"));
  const RunResult run = RunOrv({"--headless", "--console=sjis", "*"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("\ta"), std::string::npos);
  EXPECT_EQ(run.out.find("partial"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace orv::test
