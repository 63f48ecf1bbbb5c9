// The view in whole runs of the program: the waits, the keys and what they do as the console
// shows them, and snapshots of the scrolling and of /c.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/view_fixture.h"
#include "support/png_read.h"
#include "support/run_orv.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// The leading newline is the screen clear before a title, which the terminal mirror writes as a
// line break.
std::string Title(const std::string& name, const std::string& comment) { return "\n" + name + "\t" + comment; }
// Shift-JIS bytes, because the runs here ask for --console=sjis and their output is compared byte
// for byte.
const std::string kCopyQuestion = "\x83\x52\x83\x73\x81\x5B\x90\xE6 : ";

// Takes the picture by value to swap its palette for one where the red value alone tells the
// colour number; Orv reads snapshots back that way. A failed assertion leaves just this helper,
// and the calling test goes on.
void WritePi(const fs::path& path, tools::PiPicture picture) {
  picture.palette = IndexPalette();
  const std::string bytes = tools::EncodePi(picture);
  ASSERT_FALSE(bytes.empty()) << tools::CheckPicture(picture);
  WriteFile(path, bytes);
}

struct ViewedRun {
  RunResult result;
  // One byte per pixel, row after row from the top left; index 0 is the file 0001.png.
  std::vector<std::vector<u8>> snapshots;  // colour numbers, one per wait
};

// Runs the program in dir with its snapshots in dir/snaps, then loads them in order. The dos
// arguments follow the host's options, and keys and type_ahead are handed over even when empty.
ViewedRun Orv(const fs::path& dir, const std::vector<std::string>& dos, const std::string& keys,
        const std::string& type_ahead = "") {
  std::vector<std::string> args = {"--headless", "--console=sjis", "--snapshots=" + (dir / "snaps").string(),
                                   "--keys=" + keys, "--type-ahead=" + type_ahead};
  args.insert(args.end(), dos.begin(), dos.end());
  ViewedRun run;
  run.result = RunOrv(args, dir);
  // The number of waits is not known here, so reading ends at the first number without a readable
  // PNG. A gap would hide the later files, which is why the tests compare the snapshot count
  // first.
  for (int n = 1;; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", n);
    const std::optional<Image> png = ReadPng(dir / "snaps" / name);
    if (!png) break;
    std::vector<u8> colours;
    // Steps over whole RGB triples; green and blue are not needed with WritePi's palette.
    for (std::size_t i = 0; i < png->rgb.size(); i += 3) colours.push_back(ColourOfRed(png->rgb[i]));
    run.snapshots.push_back(std::move(colours));
  }
  return run;
}

// Pixel (32, 32) is the middle of a 64 x 64 picture lying at the top left, so this suits pictures
// of that size and place.
u8 CentreColour(const std::vector<u8>& snapshot) { return snapshot[32 * platform::kScreenWidth + 32]; }

struct KeyCase {
  std::string name;
  std::vector<std::string> dos;
  std::string keys;
  std::string type_ahead;
  std::string out;              // after the title of a.pi
  std::vector<u8> shown;        // the picture in the middle of each snapshot; 0: the text screen
};
// Lets GoogleTest print a case by its name in failure messages.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class FrontViewKeys : public testing::TestWithParam<KeyCase> {};

// a.pi in colour 1 and b.pi in colour 2, each with its document.
TEST_P(FrontViewKeys, WaitsAndActsAsTheKeysSay) {
  const KeyCase& c = GetParam();
  TempDir dir;
  WritePi(dir / "a.pi", CommentedPicture(64, 64, 1, "A"));
  WritePi(dir / "b.pi", CommentedPicture(64, 64, 2, "B"));
  WriteFile(dir / "a.doc", "doc of a\r\n");
  WriteFile(dir / "b.doc", "doc of b\r\n");
  fs::create_directory(dir / "out");

  const ViewedRun run = Orv(dir.path(), c.dos, c.keys, c.type_ahead);
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.out, AtRunEnd(Title("a.pi", "A") + c.out));
  // Must stop the test on a mismatch, since the loop below indexes the snapshots by the expected
  // list.
  ASSERT_EQ(run.snapshots.size(), c.shown.size());
  for (std::size_t i = 0; i < c.shown.size(); ++i) EXPECT_EQ(CentreColour(run.snapshots[i]), c.shown[i]) << i;
}

const std::string kB = Title("b.pi", "B");
const std::string kDocA = "doc of a\r\n", kDocB = "doc of b\r\n";

// In "xBzx" the first x leaves a.pi, B at b.pi brings a.pi back and prints its comment A, z
// returns to b.pi with its comment B, and x ends that wait: snapshots 1, 2, 1, 2. Keys read by the
// copy question are waits too: "xBCout<Enter>x" gives 1, 2, 1 for the images, four more 1s for o,
// u, t and Enter, and a last 2.
INSTANTIATE_TEST_SUITE_P(
    Keys, FrontViewKeys,
    testing::Values(
        KeyCase{"NoKNoKeyNoWait", {"*"}, "", "", kB, {}},
        KeyCase{"KWaitsAtEveryImage", {"/k", "*"}, "xx", "", kB, {1, 2}},
        KeyCase{"KeyTypedAheadOnlyOpensTheWait", {"*"}, "", "D", "", {1}},
        KeyCase{"ArrowTypedAheadWaitsAtTheNextImage", {"*"}, "", "<Right>", kB, {2}},
        KeyCase{"BOnTheFirstImageEndsItsView", {"/k", "*"}, "B", "", kB, {1, 2}},
        KeyCase{"BShowsThePreviousImageUntilAnotherKey", {"/k", "*"}, "xBzx", "", kB + "AB", {1, 2, 1, 2}},
        KeyCase{"F8IsB", {"/k", "*"}, "x<F8>zx", "", kB + "AB", {1, 2, 1, 2}},
        // B again brings the previous image again; D shows the current file's document.
        KeyCase{"BAgainThenD", {"/k", "*"}, "xBBDzx", "", kB + "AA" + kDocB + "B", {1, 2, 1, 1, 0, 2}},
        KeyCase{"CCopiesTheCurrentFile", {"/k", "*"}, "xBCout<Enter>x", "", kB + "A" + kCopyQuestion + "out\r\nB",
                {1, 2, 1, 1, 1, 1, 1, 2}},
        KeyCase{"F9IsC", {"/k", "a"}, "<F9><Enter>", "", kCopyQuestion + "\r\n", {1, 1}},
        KeyCase{"F10IsD", {"/k", "a"}, "<F10>z", "", kDocA, {1, 0}},
        KeyCase{"LowercaseEndsTheWait", {"/k", "a"}, "p", "", "", {1}},
        KeyCase{"CapitalsScrollAndKeepWaiting", {"/k", "a"}, "HKMPk", "", "", {1, 1, 1, 1, 1}},
        KeyCase{"DWithSlashDShowsTheDocumentTwice", {"/k", "/d", "a"}, "Dzz", "", kDocA + kDocA, {1, 0, 0}},
        KeyCase{"ALoopEndedByBSkipsSlashD", {"/k", "/d", "*"}, "xzBxzxz", "", kDocA + kB + "A" + kDocB + "B" + kDocB,
                {1, 0, 2, 1, 0, 2, 0}}),
    [](const testing::TestParamInfo<KeyCase>& i) { return i.param.name; });

// B has brought a.pi back to the display when C is pressed, yet the copy is of b.pi, the current
// file of the loop, and its document goes with it.
TEST(FrontViewCopy, CopiesTheFileOnScreenNotTheOneBroughtBack) {
  TempDir dir;
  WritePi(dir / "a.pi", CommentedPicture(64, 64, 1, "A"));
  WritePi(dir / "b.pi", CommentedPicture(64, 64, 2, "B"));
  WriteFile(dir / "b.doc", "doc of b\r\n");
  fs::create_directory(dir / "out");
  const ViewedRun run = Orv(dir.path(), {"/k", "*"}, "xBCout<Enter>x");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(ReadFile(dir / "out/b.pi"), ReadFile(dir / "b.pi"));
  EXPECT_EQ(ReadFile(dir / "out/b.doc"), "doc of b\r\n");
  EXPECT_FALSE(fs::exists(dir / "out/a.pi"));
}

struct ScrollCase {
  std::string name;
  std::vector<std::string> options;
  int width, height, x, y;  // the picture and where it lies
  std::string keys;
  // One view more than there are keys, as the first is taken before any key. Rows are picture
  // lines: a height of 600 on 480 screen lines starts at 120. Columns fit steps of 16 pixels:
  // (1000 - 640) / 16 = 22.5 starts at 22, and a picture at x = 100 at (1100 - 640) / 16 = 28.75,
  // so 28.
  std::vector<std::pair<int, int>> views;  // row and column at each snapshot
};
void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

class FrontViewScroll : public testing::TestWithParam<ScrollCase> {};

TEST_P(FrontViewScroll, SnapshotsShowTheImagesOwnPixels) {
  const ScrollCase& c = GetParam();
  TempDir dir;
  const tools::PiPicture picture = PatternPicture(c.width, c.height);
  WritePi(dir / "p.pi", picture);
  std::vector<std::string> dos = c.options;
  // Without /k the run would not wait at the image and there would be no snapshots to compare.
  dos.insert(dos.begin(), "/k");
  dos.push_back("p");

  const ViewedRun run = Orv(dir.path(), dos, c.keys);
  EXPECT_EQ(run.result.status, 0);
  ASSERT_EQ(run.snapshots.size(), c.views.size());
  for (std::size_t i = 0; i < c.views.size(); ++i) {
    SCOPED_TRACE("snapshot " + std::to_string(i + 1));
    ExpectImageShown(run.snapshots[i], picture, c.x, c.y, c.views[i].first, c.views[i].second);
  }
}

// Up and Down land on multiples of 4 within the limit. With 490 lines the limit is 10: Up goes
// from 10 to 8, 4, 0 and stays at 0; Down goes to 4 and 8, then stays, because 12 would pass 10.
INSTANTIATE_TEST_SUITE_P(
    Images, FrontViewScroll,
    testing::Values(
        ScrollCase{"TallLimitTen", {}, 640, 490, 0, 0, "<Up><Up><Up><Up><Down><Down><Down>",
                   {{10, 0}, {8, 0}, {4, 0}, {0, 0}, {0, 0}, {4, 0}, {8, 0}, {8, 0}}},
        ScrollCase{"ThousandLinesStartAtTheBottom", {}, 640, 1000, 0, 0, "<Up>", {{520, 0}, {516, 0}}},
        ScrollCase{"WideStartsAtTheRightEdge", {}, 1000, 600, 0, 0, "<Left><Left><Right>",
                   {{120, 22}, {120, 21}, {120, 20}, {120, 21}}},
        ScrollCase{"WideAtAnOddByte", {"/l8,0"}, 900, 500, 8, 0, "<Left><Right><Right>",
                   {{20, 16}, {20, 15}, {20, 16}, {20, 16}}},
        ScrollCase{"WideLowerDown", {"/l100,20"}, 1000, 400, 100, 20, "<Left><Left>", {{0, 28}, {0, 27}, {0, 26}}},
        // The display stays where the load left it, at the top, and never moves sideways.
        ScrollCase{"DirectToVideo", {"/lv"}, 1000, 600, 0, 0, "<Right><Left>", {{0, 0}, {0, 0}, {0, 0}}}),
    [](const testing::TestParamInfo<ScrollCase>& i) { return i.param.name; });

// a.pi fills video lines 0 to 818 and leaves the display at line 339; b.pi keeps the display
// start (aspect bytes 02h, 01h), so its snapshot shows video lines 339 to 818: the title line
// cleared lines up to 479, /c those up to 799, and lines 800 to 818 still hold a.pi's pixels.
class FrontViewClear : public testing::TestWithParam<bool> {};

TEST_P(FrontViewClear, ClearsLines480To799AndNotBeyond) {
  const bool clear = GetParam();
  TempDir dir;
  const tools::PiPicture tall = PatternPicture(640, 819);
  WritePi(dir / "a.pi", tall);
  tools::PiPicture small = CommentedPicture(64, 64, 1, "");
  small.aspect[0] = 0x02;
  small.aspect[1] = 0x01;
  WritePi(dir / "b.pi", small);

  // The x ends the wait at a.pi, so the second snapshot is b.pi's.
  const ViewedRun run = Orv(dir.path(), clear ? std::vector<std::string>{"/k", "/c", "*"} : std::vector<std::string>{"/k", "*"}, "x");
  EXPECT_EQ(run.result.status, 0);
  ASSERT_EQ(run.snapshots.size(), 2u);
  const std::vector<u8>& screen = run.snapshots[1];
  int kept_below_480 = 0, kept_beyond_800 = 0;
  for (int sy = 0; sy < platform::kScreenHeight; ++sy) {
    const int line = 339 + sy;
    for (int sx = 0; sx < platform::kScreenWidth; ++sx) {
      const u8 shown = screen[static_cast<std::size_t>(sy) * platform::kScreenWidth + sx];
      if (line < 480) {
        // These lines held a.pi's pixels before, so a 0 throughout shows that the title line
        // cleared them.
        ASSERT_EQ(shown, 0) << "line " << line;
      } else if (shown == tall.At(sx, line)) {
        // A cleared pixel also counts as kept where a.pi has colour 0, since the comparison with
        // a.pi comes before the test for 0.
        ++(line < 800 ? kept_below_480 : kept_beyond_800);
      } else {
        ASSERT_EQ(shown, 0) << "line " << line;
      }
    }
  }
  const int pixels_to_800 = 320 * 640, pixels_beyond = 19 * 640;
  EXPECT_EQ(kept_beyond_800, pixels_beyond);
  // Colour 0 pixels of a.pi look the same either way; all the others tell.
  if (clear) {
    // The bound of 25600 leaves room for a.pi's own colour 0 pixels, which match after clearing.
    EXPECT_LT(kept_below_480, pixels_to_800 / 8);
  } else {
    EXPECT_EQ(kept_below_480, pixels_to_800);
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithout, FrontViewClear, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "SlashC" : "NoSlashC"; });

}  // namespace
}  // namespace orv::test
