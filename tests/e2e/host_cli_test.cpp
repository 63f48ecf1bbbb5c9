// The program's command line as a user meets it: host options, the usage text, exit statuses.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sjis.h"
#include "support/run_orv.h"
#include "support/usage_text.h"

namespace orv::test {
namespace {

// Runs the program once per test with a list of arguments and checks its exit status, standard
// output and standard error, so the tests share no state. The expected usage text is rebuilt from
// kUsageLines in UTF-8 or Shift-JIS with CR LF line ends. It is compared with the tail of the
// output only, which leaves the heading before it free to change.
std::string UsageBody(bool sjis) {
  std::string body;
  for (const std::string& line : kUsageLines) body += (sjis ? platform::sjis::FromUtf8(line).value() : line) + "\r\n";
  return body;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  // The size test comes first because the unsigned subtraction would wrap for a shorter s, and
  // compare would throw.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(HostCommandLine, HelpGoesToStandardOutput) {
  const RunResult r = RunOrv({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--keys=SCRIPT"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST(HostCommandLine, VersionNamesTheProgram) {
  const RunResult r = RunOrv({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "orv (Orvale) " ORV_VERSION "\n");
}

class BadHostOption : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadHostOption, IsOneLineOnStandardErrorAndStatus64) {
  const RunResult r = RunOrv(GetParam());
  EXPECT_EQ(r.status, 64);
  EXPECT_EQ(r.out, "");
  // Together with the next check this means exactly one line: "a\nb" has one line end too, but
  // text after it.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(EndsWith(r.err, "\n"));
}

INSTANTIATE_TEST_SUITE_P(Options, BadHostOption,
                         ::testing::Values(std::vector<std::string>{"--bogus", "a"},
                                           std::vector<std::string>{"--keys=<Nope>", "a"},
                                           std::vector<std::string>{"--memory=100", "a"},
                                           std::vector<std::string>{"--console=ascii"},
                                           std::vector<std::string>{"--type-ahead=<Nope>"},
                                           std::vector<std::string>{"--headless", "/v한"}));

class ControlBytesInAnArgument : public ::testing::TestWithParam<std::string> {};

TEST_P(ControlBytesInAnArgument, DoNotReachTheTerminal) {
  const RunResult r = RunOrv({GetParam()});
  // A bad host option, or a name that matches nothing.
  EXPECT_EQ(r.status, GetParam().starts_with("--") ? 64 : 1);
  // An empty string would pass all the checks below, so stop here.
  ASSERT_FALSE(r.err.empty());
  // Drops the final line end, which would itself count as a control byte.
  const std::string line = r.err.substr(0, r.err.size() - 1);
  // Without the cast, a signed char holding 0xE3 is -29 and would count as below 0x20.
  EXPECT_EQ(std::count_if(line.begin(), line.end(), [](char c) { return static_cast<u8>(c) < 0x20 || c == 0x7F; }), 0);
  EXPECT_EQ(line.find("\xC2\x9B"), std::string::npos);
  // Also matches inside a valid character, such as C3 9B, so the arguments must not contain one.
  EXPECT_EQ(line.find('\x9B'), std::string::npos);
}

// The literals are split because a hex escape takes every hex digit after it: "\x9B2J" would read
// 9B2.
INSTANTIATE_TEST_SUITE_P(Arguments, ControlBytesInAnArgument,
                         ::testing::Values("--\x1b]0;x\x07", "--x\xC2\x9B" "31m", "--x\x9B" "31m", "\x9B" "2J"));

TEST(HostCommandLine, NoParametersShowTheUsageTextInUtf8) {
  const RunResult r = RunOrv({});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("Orvale")) << r.out;
  EXPECT_TRUE(EndsWith(r.out, UsageBody(false))) << r.out;
}

TEST(HostCommandLine, ConsoleSjisPassesTheBytesAsTheyAre) {
  const RunResult r = RunOrv({"--console=sjis"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(EndsWith(r.out, UsageBody(true))) << r.out;
}

TEST(HostCommandLine, ConsoleOffWritesNothing) {
  const RunResult r = RunOrv({"--console=off"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace orv::test
