// The headless host at the machine's turns: snapshots, scripted keys and the end of the script.
#include "host/host_session.h"

#include <gtest/gtest.h>

#include "support/png_read.h"
#include "support/run_orv.h"
#include "support/scripted_host.h"

namespace orv::host {
namespace {

namespace key = platform::key;
using test::ReadPng;
using test::TempDir;

// Fills plane `plane` of the graphics screen, so that the whole screen shows one colour.
void Paint(platform::Machine& pc, int planes) {
  // Bit p of planes decides whether plane p is all ones or all zeros, so every pixel gets the
  // colour number planes: 0b0100 fills plane 2 alone and shows colour 4.
  for (int p = 0; p < 4; ++p)
    std::fill_n(pc.vga.MutablePlane(p), platform::kPlaneBytes, (planes >> p) & 1 ? 0xFF : 0x00);
  pc.vga.Touch();
}

// Gives the pixels in the layout of ReadPng's rgb, so a screen and a snapshot compare directly.
std::vector<u8> Screen(const platform::Machine& pc) { return pc.vga.Render(); }

// The script must be valid, since a parse error is not looked at here.
HostOptions Options(std::string_view keys) {
  HostOptions o;
  o.headless = true;
  o.keys = ParseKeyScript(keys).script;
  return o;
}

// Three strokes give four codes. The third wait delivers both Shift-JIS bytes of the last
// character, so the fourth ReadKey finds its code already in the buffer. The fifth finds the
// script used up and ends the run with 0.
TEST(HeadlessHost, TypesOneStrokeAtEachWaitThenEndsTheRun) {
  const HostOptions options = Options("a<Up>あ");
  HostSession host(options, nullptr);
  platform::Machine pc;
  pc.SetHost(&host);
  EXPECT_EQ(pc.ReadKey(), 0x1E61);
  EXPECT_EQ(pc.ReadKey(), key::kUp);
  EXPECT_EQ(pc.ReadKey(), 0x0082);
  EXPECT_EQ(pc.keyboard.Count(), 1);  // the trail byte came with its lead
  EXPECT_EQ(pc.ReadKey(), 0x00A0);
  EXPECT_EQ(test::RunToEnd([&] { pc.ReadKey(); }), 0);
}

// Prepare has to make both missing folder levels before the first wait. The script holds one key
// but there are two files, because the wait that ends the run is also recorded.
TEST(HeadlessHost, WritesANumberedSnapshotAtEveryWait) {
  TempDir dir;
  HostOptions options = Options("x");
  options.snapshots_directory = (dir / "shots" / "deep").string();
  HostSession host(options, nullptr);
  ASSERT_EQ(host.Prepare(), "");
  platform::Machine pc;
  pc.SetHost(&host);
  pc.SetVideoMode(platform::mode::kGraphics640x480);
  Paint(pc, 0b0100);
  // Copied before the wait, since the next Paint overwrites the planes.
  const std::vector<u8> first = Screen(pc);
  pc.ReadKey();
  Paint(pc, 0b1111);
  const std::vector<u8> second = Screen(pc);
  EXPECT_EQ(test::RunToEnd([&] { pc.ReadKey(); }), 0);

  const auto one = ReadPng(dir / "shots" / "deep" / "0001.png");
  const auto two = ReadPng(dir / "shots" / "deep" / "0002.png");
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->width, 640);
  EXPECT_EQ(one->height, 480);
  EXPECT_EQ(one->rgb, first);
  EXPECT_EQ(two->rgb, second);
  // Guards the two comparisons above: with equal screens they could not tell a stale picture from
  // a new one.
  EXPECT_NE(first, second);
  EXPECT_FALSE(std::filesystem::exists(dir / "shots" / "deep" / "0003.png"));
}

TEST(HeadlessHost, ASnapshotDirectoryThatCannotBeMadeIsReported) {
  TempDir dir;
  test::WriteFile(dir / "file", "x");
  HostOptions options = Options("");
  // The parent is a regular file, so making the folder fails whatever rights the test runs with.
  options.snapshots_directory = (dir / "file" / "shots").string();
  EXPECT_NE(HostSession(options, nullptr).Prepare(), "");
}

// A host that writes no files (the page) refuses the snapshot options before the run, and
// creates nothing.
TEST(HeadlessHost, AHostWithoutAScreenWriterRefusesSnapshots) {
  struct SnapshotCase {
    // A member left empty means its option is not set, so each case tries one option alone.
    const char* directory = "";
    const char* file = "";
  };
  const SnapshotCase cases[] = {{.directory = "shots"}, {.file = "last.png"}};
  TempDir dir;
  for (const SnapshotCase& c : cases) {
    HostOptions options = Options("");
    if (*c.directory) options.snapshots_directory = (dir / c.directory).string();
    if (*c.file) options.snapshot_file = (dir / c.file).string();
    // The null third argument is what makes this a host without a writer.
    HostSession host(options, nullptr, nullptr);
    EXPECT_EQ(host.Prepare(), "--snapshot, --snapshots: snapshots are not written here");
    platform::Machine pc;
    pc.SetHost(&host);
    // Even after the refusal, waiting and finishing must work and leave no file behind.
    EXPECT_EQ(test::RunToEnd([&] { pc.ReadKey(); }), 0);
    host.Finish(pc);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The final snapshot keeps the screen of the last wait or of the moment before the last mode
// set, whichever came later.
class FinalSnapshotRule : public ::testing::Test {
 protected:
  // Static because the initializer of options_ calls it while the fixture is still being built.
  static HostOptions WithSnapshot(const TempDir& dir) {
    HostOptions o = Options("k");
    o.snapshot_file = (dir / "last.png").string();
    return o;
  }

  FinalSnapshotRule() {
    pc_.SetHost(&host_);
    pc_.SetVideoMode(platform::mode::kGraphics640x480);
  }

  // A missing or unreadable file gives an empty vector, so the caller's comparison fails instead
  // of dereferencing nothing.
  std::vector<u8> Written() {
    host_.Finish(pc_);
    const auto image = ReadPng(dir_ / "last.png");
    return image ? image->rgb : std::vector<u8>{};
  }

  // The order matters: options_ takes its path from dir_, and host_ is built from options_.
  // Destruction runs backwards, so pc_ goes before the host it points to.
  TempDir dir_;
  HostOptions options_ = WithSnapshot(dir_);
  HostSession host_{options_, nullptr};
  platform::Machine pc_;
};

// Colour 1 is on screen at the wait, colour 2 at the later switch to text mode. The switch came
// last, so colour 2 is kept and not the text screen that follows.
TEST_F(FinalSnapshotRule, ScreenBeforeTheLastModeSet) {
  Paint(pc_, 0b0001);
  pc_.ReadKey();
  Paint(pc_, 0b0010);
  const std::vector<u8> shown = Screen(pc_);
  pc_.SetVideoMode(platform::mode::kText80x25);
  EXPECT_EQ(Written(), shown);
}

TEST_F(FinalSnapshotRule, ScreenAtTheLastWait) {
  pc_.SetVideoMode(platform::mode::kGraphics640x480);
  Paint(pc_, 0b0011);
  const std::vector<u8> at_wait = Screen(pc_);
  pc_.ReadKey();
  Paint(pc_, 0b1100);  // drawn after the wait and never waited at
  EXPECT_EQ(Written(), at_wait);
}

// With neither event to keep a screen, Finish has to take the one showing when it is called.
TEST(FinalSnapshot, WithoutWaitOrModeSetTheScreenAtTheEnd) {
  TempDir dir;
  HostOptions options = Options("");
  options.snapshot_file = (dir / "end.png").string();
  HostSession host(options, nullptr);
  platform::Machine pc;
  pc.SetHost(&host);
  pc.WriteStandardOutput("usage");
  host.Finish(pc);
  const auto image = ReadPng(dir / "end.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->rgb, Screen(pc));
}

}  // namespace
}  // namespace orv::host
