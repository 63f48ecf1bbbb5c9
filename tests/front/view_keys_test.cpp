// The view's keys: which end the wait and what they do, keys typed while loading, the look-back
// to the previous image, the document and the copy, /d and /c.
#include <gtest/gtest.h>

#include "support/view_fixture.h"

namespace orv::front {
namespace {

using platform::key::FunctionKey;
using platform::key::kEnter;
using platform::key::kEscape;
using platform::key::kRight;
using platform::key::kUp;
using test::Join;
using test::Typed;
using test::ViewRun;

constexpr std::string_view kTitle = "\x1B[2J";
// "コピー先 : ", the copy's question.
constexpr std::string_view kCopyQuestion = "\x83\x52\x83\x73\x81\x5B\x90\xE6 : ";

// The colour in the middle of the small pictures, as the screen showed it at a wait.
u8 ShownColour(const ViewRun& run, std::size_t wait) {
  const std::vector<u8>& screen = run.host.colours.at(wait);
  return screen.empty() ? 0xFF : screen[32 * platform::kScreenWidth + 32];
}

// Two pictures with comments and documents: a.pi in colour 1, b.pi in colour 2.
void WriteTwo(ViewRun& run) {
  run.Write("a.pi", test::CommentedPicture(64, 64, 1, "A"));
  run.Write("b.pi", test::CommentedPicture(64, 64, 2, "B"));
  run.WriteText("a.doc", "doc of a\r\n");
  run.WriteText("b.doc", "doc of b\r\n");
}

struct EndCase {
  std::string name;
  std::vector<u16> keys;
  std::string console;  // after the title, the comment "A"
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndingKeyTest : public testing::TestWithParam<EndCase> {};

// With /k on a picture no bigger than the screen: the scroll keys keep the wait going, any
// other byte ends it, and D and C act on the picture.
TEST_P(EndingKeyTest, EndsTheWaitAndActs) {
  const EndCase& c = GetParam();
  ViewRun run(c.keys);
  run.program.settings.ViewFlags = view_flag::kWaitForKey;
  WriteTwo(run);

  EXPECT_EQ(run.View("a.pi"), -1) << "the view did not end with the last key";
  EXPECT_EQ(run.host.waits, static_cast<int>(c.keys.size()));
  EXPECT_EQ(run.console, "A" + c.console);
  EXPECT_EQ(run.program.PreviousImage.View(), "a.pi");
}

const std::string kDocShown = "doc of a\r\n";
const std::string kNothing;

INSTANTIATE_TEST_SUITE_P(
    Keys, EndingKeyTest,
    testing::Values(EndCase{"LowercaseH", Typed("h"), kNothing}, EndCase{"LowercaseK", Typed("k"), kNothing},
                    EndCase{"LowercaseM", Typed("m"), kNothing}, EndCase{"LowercaseP", Typed("p"), kNothing},
                    EndCase{"CapitalsScrollThenX", Typed("HKMPx"), kNothing},
                    EndCase{"ArrowsThenEscape", {kUp, kRight, kEscape}, kNothing},
                    EndCase{"Enter", {kEnter}, kNothing},
                    EndCase{"OtherExtendedKey", {FunctionKey(1)}, kNothing},
                    // The document viewer waits once more at the end of the document.
                    EndCase{"D", Typed("Dz"), kDocShown}, EndCase{"LowercaseD", Typed("dz"), kDocShown},
                    EndCase{"F10IsD", {FunctionKey(10), kEscape}, kDocShown},
                    // An empty answer to the question copies nothing.
                    EndCase{"C", {host::KeyForCharacter('C'), kEnter}, std::string(kCopyQuestion) + "\r\n"},
                    EndCase{"F9IsC", {FunctionKey(9), kEnter}, std::string(kCopyQuestion) + "\r\n"}),
    [](const testing::TestParamInfo<EndCase>& i) { return i.param.name; });

TEST(ViewTest, WithoutKOrAKeyTheViewEndsAfterTheImage) {
  ViewRun run;
  WriteTwo(run);
  EXPECT_EQ(run.View("a.pi"), -1);
  EXPECT_EQ(run.host.waits, 0);
  EXPECT_EQ(run.program.PreviousImage.View(), "a.pi");
}

struct TypeAheadCase {
  std::string name;
  std::vector<u16> typed;       // in the buffer before the run
  int waits;                    // 0: the run ends by itself; 1: at the first wait
  std::string console;          // by the end of the run
  u8 colour_at_wait;            // which picture the wait showed
};
void PrintTo(const TypeAheadCase& c, std::ostream* os) { *os << c.name; }

class TypeAheadTest : public testing::TestWithParam<TypeAheadCase> {};

// A key pressed while loading only opens the wait; an arrow gives its 0 byte first, so it ends
// the first view and opens the wait at the next.
TEST_P(TypeAheadTest, OpensTheWaitWithoutActing) {
  const TypeAheadCase& c = GetParam();
  ViewRun run;
  WriteTwo(run);
  for (u16 key : c.typed) run.pc.keyboard.Push(key);

  EXPECT_EQ(run.ViewAll("*.pi"), c.waits == 0 ? -1 : 0);
  EXPECT_EQ(run.host.waits, c.waits);
  EXPECT_EQ(run.console, c.console);
  if (c.waits > 0) {
    EXPECT_EQ(ShownColour(run, 0), c.colour_at_wait);
  }
}

const std::string kBothTitles = std::string(kTitle) + "a.pi\tA" + std::string(kTitle) + "b.pi\tB";

INSTANTIATE_TEST_SUITE_P(
    Keys, TypeAheadTest,
    testing::Values(TypeAheadCase{"Nothing", {}, 0, kBothTitles, 0},
                    TypeAheadCase{"Letter", Typed("x"), 1, std::string(kTitle) + "a.pi\tA", 1},
                    TypeAheadCase{"DIsNotActedOn", Typed("D"), 1, std::string(kTitle) + "a.pi\tA", 1},
                    TypeAheadCase{"Arrow", {kRight}, 1, kBothTitles, 2}),
    [](const testing::TestParamInfo<TypeAheadCase>& i) { return i.param.name; });

TEST(ViewTest, BTypedAheadBringsThePreviousImageAtOnce) {
  ViewRun run;
  WriteTwo(run);
  ASSERT_EQ(run.View("a.pi"), -1);
  run.pc.keyboard.Push(host::KeyForCharacter('B'));

  EXPECT_EQ(run.View("b.pi"), 0);  // the look-back always waits
  EXPECT_EQ(run.console, "ABA");
  ASSERT_EQ(run.host.waits, 1);
  EXPECT_EQ(ShownColour(run, 0), 1);
}

struct LookBackCase {
  std::string name;
  std::vector<u16> keys;
  std::string console;         // after the two titles' comments
  std::vector<u8> colours;     // at the waits; FFh: the text screen
};
void PrintTo(const LookBackCase& c, std::ostream* os) { *os << c.name; }

class LookBackTest : public testing::TestWithParam<LookBackCase> {};

// /k over a.pi and b.pi; the first key ends a.pi's view, so that b.pi's view can look back.
TEST_P(LookBackTest, BringsThePreviousImageBackForAWhile) {
  const LookBackCase& c = GetParam();
  ViewRun run(c.keys);
  run.program.settings.ViewFlags = view_flag::kWaitForKey;
  WriteTwo(run);

  EXPECT_EQ(run.ViewAll("*.pi"), -1);
  EXPECT_EQ(run.console, std::string(kTitle) + "a.pi\tA" + std::string(kTitle) + "b.pi\tB" + c.console);
  ASSERT_EQ(run.host.waits, static_cast<int>(c.colours.size()));
  for (std::size_t i = 0; i < c.colours.size(); ++i) EXPECT_EQ(ShownColour(run, i), c.colours[i]) << "wait " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LookBackTest,
    testing::Values(
        // b.pi, then a.pi for B, then b.pi again once the look-back's wait ends.
        LookBackCase{"B", Typed("xBxx"), "AB", {1, 2, 1, 2}},
        LookBackCase{"F8IsB", Join(Typed("x"), {FunctionKey(8), kEscape, kEscape}), "AB", {1, 2, 1, 2}},
        // B again loads a.pi again; D shows b.pi's document, not a.pi's.
        LookBackCase{"BAgainThenD", Typed("xBBDzx"), "AAdoc of b\r\nB", {1, 2, 1, 1, 0xFF, 2}},
        // B on the first picture: nothing to bring back, the view ends silently.
        LookBackCase{"BOnTheFirstImage", Typed("BB"), "", {1, 2}}),
    [](const testing::TestParamInfo<LookBackCase>& i) { return i.param.name; });

TEST(ViewTest, CopyDuringTheLookBackCopiesTheCurrentFile) {
  ViewRun run(Join(Typed("xBCout"), {kEnter, kEscape}));
  run.program.settings.ViewFlags = view_flag::kWaitForKey;
  WriteTwo(run);
  std::filesystem::create_directory(run.dir() / "out");

  EXPECT_EQ(run.ViewAll("*.pi"), -1);
  EXPECT_EQ(test::ReadFile(run.dir() / "out/b.pi"), test::ReadFile(run.dir() / "b.pi"));
  EXPECT_EQ(test::ReadFile(run.dir() / "out/b.doc"), "doc of b\r\n");
  EXPECT_FALSE(std::filesystem::exists(run.dir() / "out/a.pi"));
  EXPECT_EQ(run.program.CopyDestination.View(), "out\\");
}

TEST(ViewTest, TheDocumentLiesNextToItsImageInADottedDirectory) {
  ViewRun run(Typed("Dz"));
  run.program.settings.ViewFlags = view_flag::kWaitForKey;
  std::filesystem::create_directory(run.dir() / "my.dir");
  run.Write("my.dir/a.pi", test::CommentedPicture(64, 64, 1, "A"));
  run.WriteText("my.dir/a.doc", "inside\r\n");
  run.WriteText("my.doc", "beside\r\n");
  EXPECT_EQ(run.View("my.dir\\a.pi"), -1);
  EXPECT_EQ(run.console, "Ainside\r\n");
}

TEST(ViewTest, DWithSlashDShowsTheDocumentTwice) {
  ViewRun run(Typed("Dzz"));
  run.program.settings.ViewFlags = view_flag::kWaitForKey | view_flag::kDocument;
  WriteTwo(run);
  EXPECT_EQ(run.View("a.pi"), -1);
  EXPECT_EQ(run.console, "Adoc of a\r\ndoc of a\r\n");
}

// The key loop that ends with B goes back to the look-back without the document; the one after
// it, and the view of the image brought back, show it.
TEST(ViewTest, ALoopEndedByBSkipsSlashD) {
  ViewRun run(Typed("xzBxzxz"));
  run.program.settings.ViewFlags = view_flag::kWaitForKey | view_flag::kDocument;
  WriteTwo(run);
  EXPECT_EQ(run.ViewAll("*.pi"), -1);
  EXPECT_EQ(run.console, std::string(kTitle) + "a.pi\tAdoc of a\r\n" + std::string(kTitle) +
                             "b.pi\tBAdoc of b\r\nBdoc of b\r\n");
}

TEST(ViewTest, AFailedLookBackLeavesThePreviousImage) {
  ViewRun run;
  WriteTwo(run);
  ASSERT_EQ(run.View("a.pi"), -1);
  std::filesystem::remove(run.dir() / "a.pi");
  run.pc.keyboard.Push(host::KeyForCharacter('b'));
  EXPECT_EQ(run.View("b.pi"), -1);
  EXPECT_EQ(run.host.waits, 0);
  EXPECT_EQ(run.console, "AB");
  EXPECT_EQ(run.program.PreviousImage.View(), "a.pi");
}

// Marks a byte of video line 500 (cleared by /c) and of line 810 (beyond what /c clears) at
// every wait, and notes what the load before the wait left of them.
TEST(ViewTest, SlashCClearsBeforeEveryLoadButTheLookBack) {
  ViewRun run(Typed("xBxx"));
  run.program.settings.ViewFlags = view_flag::kWaitForKey | view_flag::kClear;
  WriteTwo(run);
  std::vector<std::pair<u8, u8>> seen;
  auto mark = [](platform::Machine& pc) {
    for (int p = 0; p < 4; ++p) {
      pc.vga.MutablePlane(p)[500 * 80] = 0xFF;
      pc.vga.MutablePlane(p)[810 * 80] = 0xFF;
    }
  };
  run.host.at_wait = [&](platform::Machine& pc) {
    seen.emplace_back(pc.vga.Plane(3)[500 * 80], pc.vga.Plane(3)[810 * 80]);
    mark(pc);
  };
  mark(run.pc);

  EXPECT_EQ(run.View("a.pi"), -1);
  EXPECT_EQ(run.View("b.pi"), -1);
  // a.pi, b.pi, a.pi brought back over b.pi without a clear, b.pi again.
  EXPECT_EQ(seen, (std::vector<std::pair<u8, u8>>{{0, 0xFF}, {0, 0xFF}, {0xFF, 0xFF}, {0, 0xFF}}));
}

TEST(ViewTest, WithoutSlashCNothingIsCleared) {
  ViewRun run;
  WriteTwo(run);
  run.pc.vga.MutablePlane(0)[500 * 80] = 0xFF;
  EXPECT_EQ(run.View("a.pi"), -1);
  EXPECT_EQ(run.pc.vga.Plane(0)[500 * 80], 0xFF);
}

}  // namespace
}  // namespace orv::front
