/*
 * Checks how ReadCommandLine turns a list of words into Settings, or into nothing where the usage
 * text is due. Two tables drive it: a row of kCases compares the option values and the last
 * pattern, a row of kPatternCases the whole list of patterns under the rules that the row asks
 * for. The parameterised fixtures hand each row to a test body, which passes views of the row's
 * words to ReadCommandLine and compares the result field by field. Behaviour for a new option or
 * file name is pinned by adding a row, not a test body.
 */
#include "front/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv::front {
namespace {

constexpr u16 kK = view_flag::kWaitForKey, kC = view_flag::kClear, kD = view_flag::kDocument;

// What a command line should give; the fields not named keep their start-up values.
struct Expected {
  i16 brightness = 100;
  // Compared only when the expected settings carry kK; a row without that flag does not check it.
  i16 end_brightness = 50;
  u16 view_flags = 0;
  // The /l letters add to this start value: /lv gives 0Fh + 80h = 8Fh, and /lC3 gives 0Fh + 40h =
  // 4Fh with the 3 in the high byte, 034Fh. Without a number /lc puts FFh there.
  u16 load_flags = 0x0F;
  // Negative values of x are legal results: "/l40000,5" keeps 40000 - 65536 = -25536, while a
  // negative y makes the whole command line fail.
  i16 x = -1;
  i16 y = -1;
  // The result for the word "a", which most rows pass so that only their options matter.
  std::string pattern = "a.pi";
};

struct CommandLineCase {
  std::string name;
  // The parameters alone, without the program's name, so an empty list is a start with no
  // parameters.
  std::vector<std::string> words;
  std::optional<Expected> settings;  // nothing: the usage text
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type; a failure then shows the row's name instead of its raw bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

// Lets a row state only what differs from the start-up values; the change works on a fresh copy,
// so rows cannot affect each other.
Expected With(auto change) {
  Expected e;
  change(e);
  return e;
}

// Numbers are read in 16 bits with a sign: 70000 - 65536 = 4464 is kept as a brightness, but 40000
// turns negative and gives 50, as a bare /v does. After /v, /k or a position, one more character
// is swallowed along with the number: "/v50c" loses its c, "/kcd" sets kD but not kC, and
// "/l10,20xd" drops the x and reads the d. "/lVc" swallows nothing, so its c counts.
const std::vector<CommandLineCase> kCases = {
    {"NoParameters", {}, std::nullopt},
    {"PatternAlone", {"a"}, Expected{}},
    {"SlashDashAndCapital", {"/c", "-C", "a"}, With([](Expected& e) { e.view_flags = kC; })},
    {"TwoLettersInOne", {"/cd", "a"}, With([](Expected& e) { e.view_flags = kC | kD; })},
    {"NumberSwallowsTheNextLetter", {"/v50c", "a"}, With([](Expected& e) { e.brightness = 50; })},
    {"SlashAfterKIsSwallowed", {"/k/c", "a"}, With([](Expected& e) { e.view_flags = kK | kC; })},
    {"KSwallowsC", {"/kcd", "a"}, With([](Expected& e) { e.view_flags = kK | kD; })},
    {"VSwallowsK", {"/vk", "a"}, With([](Expected& e) { e.brightness = 50; })},
    {"VAlone", {"/v", "a"}, With([](Expected& e) { e.brightness = 50; })},
    {"VZero", {"/v0", "a"}, With([](Expected& e) { e.brightness = 0; })},
    {"VNoUpperBound", {"/v300", "a"}, With([](Expected& e) { e.brightness = 300; })},
    {"VReadsNegative", {"/v40000", "a"}, With([](Expected& e) { e.brightness = 50; })},
    {"VWrapsIn16Bits", {"/v70000", "a"}, With([](Expected& e) { e.brightness = 4464; })},
    {"KAlone", {"/k", "a"}, With([](Expected& e) { e.view_flags = kK; })},
    {"KWithNumber", {"/k120", "a"}, With([](Expected& e) { e.view_flags = kK; e.end_brightness = 120; })},
    {"LAlone", {"/l", "a"}, Expected{}},
    {"LEndsTheParameter", {"/cl", "a"}, With([](Expected& e) { e.view_flags = kC; })},
    {"LPosition", {"/l10,20", "a"}, With([](Expected& e) { e.x = 10; e.y = 20; })},
    {"LPositionThenLetter", {"/l10,20xd", "a"}, With([](Expected& e) { e.x = 10; e.y = 20; e.view_flags = kD; })},
    {"LWithoutComma", {"/l10", "a"}, std::nullopt},
    {"LWithoutY", {"/l10,", "a"}, std::nullopt},
    {"LWithoutX", {"/l,5", "a"}, std::nullopt},
    {"LOtherLetter", {"/lx", "a"}, std::nullopt},
    {"LNegativeY", {"/l10,40000", "a"}, std::nullopt},
    {"LNegativeXLetsTheFileDecide", {"/l40000,5", "a"}, With([](Expected& e) { e.x = -25536; e.y = 5; })},
    {"LC", {"/lc", "a"}, With([](Expected& e) { e.load_flags = 0xFF4F; })},
    {"LCWithNumber", {"/lC3", "a"}, With([](Expected& e) { e.load_flags = 0x034F; })},
    {"LV", {"/lv", "a"}, With([](Expected& e) { e.load_flags = 0x008F; })},
    {"LVThenLetter", {"/lVc", "a"}, With([](Expected& e) { e.load_flags = 0x008F; e.view_flags = kC; })},
    {"LoneSlash", {"/", "a"}, Expected{}},
    {"LoneDash", {"-", "a"}, Expected{}},
    {"QuestionMark", {"/?", "a"}, std::nullopt},
    {"Digit", {"/5", "a"}, std::nullopt},
    {"UnknownLetterStopsTheScan", {"/x", "/c"}, std::nullopt},
    {"DoubleDash", {"--c", "a"}, std::nullopt},
    {"OptionsOnly", {"/k", "/c"}, std::nullopt},
    {"SecondPatternCounts", {"first", "b"}, With([](Expected& e) { e.pattern = "b.pi"; })},
    {"OptionsAfterThePattern", {"a", "/c"}, With([](Expected& e) { e.view_flags = kC; })},
    {"QuotesAreBytes", {"\"note\""}, With([](Expected& e) { e.pattern = "\"note\".pi"; })},
    {"ExtensionReplaced", {"photo.jpg"}, With([](Expected& e) { e.pattern = "photo.pi"; })},
    {"LoneStar", {"*"}, With([](Expected& e) { e.pattern = "*.pi"; })},
    {"CutAtTheLastDotOfTheName", {"a.b.c"}, With([](Expected& e) { e.pattern = "a.b.pi"; })},
    {"SeveralDotsKeepTheName", {"my.photo.pi"}, With([](Expected& e) { e.pattern = "my.photo.pi"; })},
    {"ADotThatStartsTheNameIsNoExtension", {".hidden"}, With([](Expected& e) { e.pattern = ".hidden.pi"; })},
    {"DotsInDirectoriesKept", {"..\\pics\\a"}, With([](Expected& e) { e.pattern = "..\\pics\\a.pi"; })},
    {"DotInDirectoryAndName", {"my.dir/b.jpg"}, With([](Expected& e) { e.pattern = "my.dir/b.pi"; })},
    {"DriveAndName", {"C:x.y"}, With([](Expected& e) { e.pattern = "C:x.pi"; })},
    // ソ is 83h 5Ch: its trail byte is no separator, so the '.' after it is in the name part.
    {"TrailByteIsNoSeparator", {"d.x\\\x83\\.y"}, With([](Expected& e) { e.pattern = "d.x\\\x83\\.pi"; })},
    {"LongPatternIsKeptWhole", {std::string(300, 'n')}, With([](Expected& e) { e.pattern = std::string(300, 'n') + ".pi"; })},
    // Cut, it would be another pattern: too long for its ".pi", it matches nothing.
    // Kept beyond a path's length, it matches nothing.
    {"PatternTooLongForItsExtension", {std::string(4094, 'n')}, With([](Expected& e) { e.pattern = std::string(4094, 'n') + ".pi"; })},
    {"ExtensionWithin255", {std::string(250, 'n') + ".jpg"},
     With([](Expected& e) { e.pattern = std::string(250, 'n') + ".pi"; })},
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, GivesTheSettingsOrTheUsageText) {
  const CommandLineCase& c = GetParam();
  // The views point into the row's own strings, which outlive the call.
  const std::vector<std::string_view> words(c.words.begin(), c.words.end());
  const std::optional<Settings> s = ReadCommandLine(words);
  // Both sides must agree on whether there are settings before either optional is dereferenced
  // below; rows that expect the usage text end at the return.
  ASSERT_EQ(s.has_value(), c.settings.has_value());
  if (!s) return;
  const Expected& e = *c.settings;
  EXPECT_EQ(s->Brightness, e.brightness);
  if (s->ViewFlags & kK) {
    EXPECT_EQ(s->EndBrightness, e.end_brightness);
  }
  EXPECT_EQ(s->ViewFlags, e.view_flags);
  EXPECT_EQ(s->LoadFlags, e.load_flags);
  EXPECT_EQ(s->PosX, e.x);
  EXPECT_EQ(s->PosY, e.y);
  // Only the last pattern is compared, so "first" in SecondPatternCounts goes unchecked here;
  // PatternsTest compares them all. back() needs at least one pattern, and OptionsOnly pins that a
  // line without any gives no settings.
  EXPECT_EQ(s->Patterns.back().name, e.pattern);
}

// The row's name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CommandLineCase>& i) { return i.param.name; });

// Every non-option parameter is a pattern of its own, in order; a folder is searched as its '*';
// exact names are files as they are named.
struct PatternsCase {
  std::string name;
  std::vector<std::string> words;
  bool exact_names = false;
  // An entry with one value expects FilePattern's default for exact, as a folder's search pattern
  // does even under exact names.
  std::vector<FilePattern> patterns;
};
void PrintTo(const PatternsCase& c, std::ostream* os) { *os << c.name; }

// "pics.2024" shows why the folder question comes first: under the extension rule alone it would
// lose ".2024" and become "pics.pi". Options such as /k are still read when names are exact.
const std::vector<PatternsCase> kPatternCases = {
    {.name = "EachGetsItsExtension", .words = {"a.jpg", "/k", "b", "*"}, .patterns = {{"a.pi"}, {"b.pi"}, {"*.pi"}}},
    {.name = "FolderBeforeTheExtensionRule", .words = {"pics.2024", "x"}, .patterns = {{"pics.2024/*.pi"}, {"x.pi"}}},
    {.name = "FolderWithItsSeparator", .words = {"pics/"}, .patterns = {{"pics/*.pi"}}},
    {.name = "ExactNamesAsTheyAre", .words = {"/k", "a*b", "noext", "c.jpg"}, .exact_names = true,
     .patterns = {{"a*b", true}, {"noext", true}, {"c.jpg", true}}},
    {.name = "ExactNamesStillSearchAFolder", .words = {"pics"}, .exact_names = true, .patterns = {{"pics/*.pi"}}},
};

class PatternsTest : public testing::TestWithParam<PatternsCase> {};

TEST_P(PatternsTest, AreTakenInOrder) {
  const PatternsCase& c = GetParam();
  const std::vector<std::string_view> words(c.words.begin(), c.words.end());
  // Stands in for the file system: a word that starts with "pics" counts as a folder, so a row
  // must not use that prefix for a plain file.
  const PatternRules rules{c.exact_names, [](std::string_view p) { return p.starts_with("pics"); }};
  const std::optional<Settings> s = ReadCommandLine(words, rules);
  ASSERT_TRUE(s);
  // Stops the test on a different count, since the loop indexes both lists by the same i.
  ASSERT_EQ(s->Patterns.size(), c.patterns.size());
  for (std::size_t i = 0; i < c.patterns.size(); ++i) {
    EXPECT_EQ(s->Patterns[i].name, c.patterns[i].name);
    EXPECT_EQ(s->Patterns[i].exact, c.patterns[i].exact);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PatternsTest, testing::ValuesIn(kPatternCases),
                         [](const testing::TestParamInfo<PatternsCase>& i) { return i.param.name; });

}  // namespace
}  // namespace orv::front
