/*
 * Hands argument lists to the command-line parser and checks where each argument ends up: in the
 * host's own options, among the parameters passed on to the DOS program, or in an error. Each test
 * parses its own lists and shares no state with the others. Tables of cases pin the borders
 * between accepted and refused values, so moving a limit in the parser shows up here as a failing
 * case.
 */
#include "host/host_options.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace orv::host {
namespace {

// Lets a test write its arguments as a braced list. The views own no text, so a string built at
// run time must outlive the call.
CommandLineResult Parse(std::vector<std::string_view> arguments) { return ParseCommandLine(arguments); }

TEST(HostOptions, DefaultsWithoutOptions) {
  const CommandLineResult r = Parse({});
  ASSERT_TRUE(r.ok());
  const HostOptions& o = r.line.options;
  EXPECT_EQ(r.line.action, CommandLine::Action::kRun);
  EXPECT_FALSE(o.headless);
  EXPECT_EQ(o.memory, 65535);
  EXPECT_EQ(o.console, platform::MirrorEncoding::kUtf8);
  // Without --line-rate the result depends on the argument alone: 0 for false, kDisplayLineRate
  // for true.
  EXPECT_EQ(o.LineRate(false), 0);
  EXPECT_EQ(o.LineRate(true), kDisplayLineRate);
  EXPECT_TRUE(r.line.dos_parameters.empty());
}

TEST(HostOptions, EveryOptionTakesItsValue) {
  const CommandLineResult r =
      Parse({"--headless", "--fullscreen", "--keys=a<Enter>", "--type-ahead=<Esc>", "--snapshots=shots",
             "--snapshot=last.png", "--memory=0x1FB", "--console=sjis", "--scale=3", "--line-rate=100"});
  ASSERT_TRUE(r.ok()) << r.error;
  const HostOptions& o = r.line.options;
  EXPECT_TRUE(o.headless);
  EXPECT_TRUE(o.fullscreen);
  // A code holds the scan code in the high byte and the character in the low one: 'a' is scan code
  // 0x1E with 0x61.
  EXPECT_EQ(o.keys.Codes(), (std::vector<u16>{0x1E61, platform::key::kEnter}));
  EXPECT_EQ(o.type_ahead.Codes(), (std::vector<u16>{platform::key::kEscape}));
  EXPECT_EQ(o.snapshots_directory, "shots");
  EXPECT_EQ(o.snapshot_file, "last.png");
  // 0x1FB is 507, so this covers the hexadecimal form and the low limit together: 506 is refused
  // further down.
  EXPECT_EQ(o.memory, 0x1FB);
  EXPECT_EQ(o.console, platform::MirrorEncoding::kSjis);
  EXPECT_EQ(o.scale, 3);
  EXPECT_EQ(o.LineRate(true), 100);
}

TEST(HostOptions, DosParametersKeepTheirOrderInShiftJis) {
  const CommandLineResult r = Parse({"/k", "--console=off", "画像", "-v50"});
  ASSERT_TRUE(r.ok()) << r.error;
  // The host option vanishes from between its neighbours, while the single dash of -v50 leaves
  // that argument to the program. The two characters arrive as Shift-JIS, two bytes each: 89 E6
  // and 91 9C.
  EXPECT_EQ(r.line.dos_parameters, (std::vector<std::string>{"/k", "\x89\xE6\x91\x9C", "-v50"}));
  EXPECT_EQ(r.line.options.console, platform::MirrorEncoding::kOff);
}

// An argument that starts with '/' is a path, with a drive in front, when a second '/' follows
// its first name and it is no option string the program takes, or when its folder exists.
struct SlashCase {
  std::string_view argument;
  std::string dos_parameter;
};

// /k/c and /dk/c have a second slash too, but stay as they are because they read as option
// strings. By the rule above an existing folder also makes a path, so the expectations depend on
// which folders the test machine has.
TEST(HostOptions, AnAbsolutePathReachesTheProgramWithADrive) {
  const SlashCase cases[] = {
      {.argument = "/tmp/a*", .dos_parameter = "Z:/tmp/a*"},
      {.argument = "/no-such-dir/x", .dos_parameter = "Z:/no-such-dir/x"},
      {.argument = "/nonexistent/dir/x.pi", .dos_parameter = "Z:/nonexistent/dir/x.pi"},
      {.argument = "/k/c", .dos_parameter = "/k/c"},
      {.argument = "/dk/c", .dos_parameter = "/dk/c"},
      {.argument = "/k", .dos_parameter = "/k"},
      {.argument = "/pictures", .dos_parameter = "/pictures"},
  };
  for (const SlashCase& c : cases) {
    const CommandLineResult r = Parse({c.argument});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.line.dos_parameters, std::vector<std::string>{c.dos_parameter}) << c.argument;
  }
}

// Only the first -- is taken away. What follows goes to the program untouched, a second --
// included, so --console=off becomes a parameter and the console keeps its default.
TEST(HostOptions, TwoDashesEndTheHostOptions) {
  const CommandLineResult r = Parse({"--headless", "/k", "--", "--console=off", "--", "-x.pi"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.line.options.headless);
  EXPECT_EQ(r.line.options.console, platform::MirrorEncoding::kUtf8);
  EXPECT_EQ(r.line.dos_parameters, (std::vector<std::string>{"/k", "--console=off", "--", "-x.pi"}));
}

TEST(HostOptions, QuitKeysAndExactNamesAreFlags) {
  const CommandLineResult r = Parse({"--dos-keys", "--exact-names", "a"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.line.options.dos_keys);
  EXPECT_TRUE(r.line.options.exact_names);
  // A flag refuses any value, even one that would seem to switch it on.
  EXPECT_FALSE(Parse({"--dos-keys=1"}).ok());
}

TEST(HostOptions, HelpAndVersion) {
  // --help counts even after a parameter meant for the program.
  EXPECT_EQ(Parse({"a", "--help"}).line.action, CommandLine::Action::kHelp);
  EXPECT_EQ(Parse({"--version"}).line.action, CommandLine::Action::kVersion);
  EXPECT_FALSE(HelpText().empty());
}

TEST(HostOptions, TheLaterOfTwoValuesCounts) {
  EXPECT_EQ(Parse({"--memory=600", "--memory=700"}).line.options.memory, 700);
  // A rate of 0 is a value in its own right and must not be mistaken for a missing option, which
  // would give kDisplayLineRate here.
  EXPECT_EQ(Parse({"--line-rate=0"}).line.options.LineRate(true), 0);
}

// Seconds as a person writes them, to the microsecond; nothing a locale or a sign would change.
struct DelayCase {
  std::string_view argument;
  std::optional<long long> microseconds;  // nothing: refused
};

// The range runs from 0 to 86400 seconds, both included; one microsecond more is refused. A
// seventh decimal is refused as well, not rounded: 0.000001 gives 1, 0.0000001 gives an error. The
// upper limit is 86,400,000,000 microseconds, more than 32 bits hold, hence the long long.
TEST(HostOptions, DelayTakesSecondsWithAFraction) {
  const DelayCase cases[] = {
      {.argument = "--delay=0.2", .microseconds = 200'000},
      {.argument = "--delay=3", .microseconds = 3'000'000},
      {.argument = "--delay=.5", .microseconds = 500'000},
      {.argument = "--delay=2.", .microseconds = 2'000'000},
      {.argument = "--delay=0", .microseconds = 0},
      {.argument = "--delay=0.000001", .microseconds = 1},
      {.argument = "--delay=86400", .microseconds = 86'400'000'000},
      {.argument = "--delay=86400.000001", .microseconds = std::nullopt},
      {.argument = "--delay=0.0000001", .microseconds = std::nullopt},
      {.argument = "--delay=-1", .microseconds = std::nullopt},
      {.argument = "--delay=+1", .microseconds = std::nullopt},
      {.argument = "--delay=1e3", .microseconds = std::nullopt},
      {.argument = "--delay=0,5", .microseconds = std::nullopt},
      {.argument = "--delay=inf", .microseconds = std::nullopt},
      {.argument = "--delay=.", .microseconds = std::nullopt},
      {.argument = "--delay=", .microseconds = std::nullopt},
      {.argument = "--delay=99999999999", .microseconds = std::nullopt},
  };
  for (const DelayCase& c : cases) {
    const CommandLineResult r = Parse({c.argument});
    ASSERT_EQ(r.ok(), c.microseconds.has_value()) << c.argument << ": " << r.error;
    // The else belongs to the test of c.microseconds, because EXPECT_EQ expands to a complete if
    // and else of its own. A refusal must name the option at the start of its error.
    if (c.microseconds) EXPECT_EQ(r.line.options.delay->count(), *c.microseconds) << c.argument;
    else EXPECT_TRUE(r.error.starts_with("--delay: ")) << r.error;
  }
  // No delay given is an empty optional, distinct from --delay=0, which holds a count of zero.
  EXPECT_FALSE(Parse({}).line.options.delay.has_value());
  EXPECT_FALSE(Parse({"--delay"}).ok());
}

TEST(HostOptions, BrowseIsAFlag) {
  EXPECT_TRUE(Parse({"--browse", "a.pi"}).line.options.browse);
  EXPECT_FALSE(Parse({"a.pi"}).line.options.browse);
  EXPECT_FALSE(Parse({"--browse=yes"}).ok());
}

class BadCommandLine : public ::testing::TestWithParam<std::vector<std::string_view>> {};

// The message must fit on one line, so a parser error may not carry a line break, not even one
// taken over from the argument.
TEST_P(BadCommandLine, IsOneLineOfError) {
  const CommandLineResult r = ParseCommandLine(GetParam());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error.find('\n'), std::string::npos);
}

// 506 and 65536 lie just outside the accepted memory sizes, 507 to 65535. The last two cases fail
// on their text: the Hangul syllable has no Shift-JIS form, and the byte FF never occurs in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Options, BadCommandLine,
    ::testing::Values(std::vector<std::string_view>{"--bogus"}, std::vector<std::string_view>{"---"},
                      std::vector<std::string_view>{"--headless=yes"}, std::vector<std::string_view>{"--keys"},
                      std::vector<std::string_view>{"--keys=<Nope>"}, std::vector<std::string_view>{"--keys=<Up"},
                      std::vector<std::string_view>{"--type-ahead=<Nope>"},
                      std::vector<std::string_view>{"--snapshots="}, std::vector<std::string_view>{"--snapshot"},
                      std::vector<std::string_view>{"--memory=506"}, std::vector<std::string_view>{"--memory=65536"},
                      std::vector<std::string_view>{"--memory=12k"}, std::vector<std::string_view>{"--memory="},
                      std::vector<std::string_view>{"--console=latin1"}, std::vector<std::string_view>{"--scale=0"},
                      std::vector<std::string_view>{"--scale=-2"}, std::vector<std::string_view>{"--line-rate=x"},
                      std::vector<std::string_view>{"a", "--version=2"},
                      std::vector<std::string_view>{"/k한"}, std::vector<std::string_view>{"-\xFF"}));

// Keys beyond the keyboard buffer's 15 wait behind it: a type-ahead takes any number.
TEST(HostOptions, AnyNumberOfKeysOfTypeAheadFit) {
  // Kept in a named string because Parse receives only a view of it.
  const std::string option = "--type-ahead=" + std::string(100, 'k');
  const CommandLineResult r = Parse({option});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.line.options.type_ahead.Codes().size(), 100u);
}

}  // namespace
}  // namespace orv::host
