// A run as a Linux user meets it: several names in one run (a shell's wildcard), folders,
// quitting, the lines on standard error and the exit status, the end of the host options,
// absolute paths, snapshots that cannot be written and signals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "support/view_fixture.h"
#include "support/run_orv.h"
#include "support/usage_text.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The terminal mirror turns ESC "[2J" into a line break.
std::string Title(const std::string& name, const std::string& comment) { return "\n" + name + "\t" + comment; }
const std::string kNotPi = "Pi\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\r\n";

void WritePi(const fs::path& path, const std::string& comment, int height = 32) {
  WriteFile(path, tools::EncodePi(CommentedPicture(32, height, 1, comment)));
}

// a.pi, b.pi, c.pi, -x.pi; pics/d.pi, pics/e.pi; pics.2024/f.pi; x.pi, which is no picture; an
// empty folder; a FIFO.
class HostRun : public ::testing::Test {
 protected:
  HostRun() {
    for (const char* name : {"a", "b", "c", "-x"}) WritePi(dir_ / (std::string(name) + ".pi"), std::string(1, name[0] == '-' ? 'X' : name[0] - 'a' + 'A'));
    WriteFile(dir_ / "a.doc", "doc of a\r\n");
    fs::create_directories(dir_ / "pics");
    WritePi(dir_ / "pics/d.pi", "D");
    WritePi(dir_ / "pics/e.pi", "E");
    fs::create_directories(dir_ / "pics.2024");
    WritePi(dir_ / "pics.2024/f.pi", "F");
    WriteFile(dir_ / "x.pi", "PX not a picture");
    WritePi(dir_ / "noext", "N");
    WritePi(dir_ / "a*b.pi", "S");
    fs::create_directories(dir_ / "empty");
    fs::create_directories(dir_ / "jos\xC3\xA9/pics");  // josé: no Shift-JIS form
    WritePi(dir_ / "jos\xC3\xA9/pics/g.pi", "G");
    mkfifo((dir_ / "fifo").c_str(), 0644);
  }

  RunResult Run(const std::vector<std::string>& args, std::optional<SignalAfter> send = std::nullopt) {
    std::vector<std::string> all = {"--headless", "--console=sjis"};
    all.insert(all.end(), args.begin(), args.end());
    return RunOrv(all, dir_.path(), 60, send);
  }

  TempDir dir_;
};

struct RunCase {
  std::string name;
  std::vector<std::string> args;  // after --headless --console=sjis
  std::string out;                // the terminal, before the line end that the run ends with
  std::string err = {};
  int status = 0;
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class HostRunCases : public HostRun, public ::testing::WithParamInterface<RunCase> {};

TEST_P(HostRunCases, ShowsReportsAndEndsAsTheCaseSays) {
  const RunCase& c = GetParam();
  const RunResult r = Run(c.args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, AtRunEnd(c.out));
  EXPECT_EQ(r.err, c.err);
}

const std::string kNoMatch = "orv: no picture matches ";

INSTANTIATE_TEST_SUITE_P(
    Cases, HostRunCases,
    ::testing::Values(
        // Several patterns, each with its own extension rule, in the order given.
        RunCase{.name = "TwoFilesBothTitlesInOrder", .args = {"b.pi", "a.pi"}, .out = Title("b.pi", "B") + Title("a.pi", "A")},
        RunCase{.name = "EachPatternItsExtension", .args = {"a.jpg", "c"}, .out = Title("a.pi", "A") + Title("c.pi", "C")},
        RunCase{.name = "WildcardAndName", .args = {"?.pi", "a"},
                .out = Title("a.pi", "A") + Title("b.pi", "B") + Title("c.pi", "C") + Title("x.pi", kNotPi) + Title("a.pi", "A"),
                .err = "orv: x.pi: not a Pi file\n", .status = 1},
        // 'B' at the second pattern's picture brings back the first's (its comment, then this one's).
        RunCase{.name = "BRemembersAcrossPatterns", .args = {"--keys=xbx", "/k", "a", "b"},
                .out = Title("a.pi", "A") + Title("b.pi", "B") + "A" + "B"},
        // Folders, tested before the extension rule.
        RunCase{.name = "FolderShowsItsPictures", .args = {"pics"}, .out = Title("d.pi", "D") + Title("e.pi", "E")},
        RunCase{.name = "FolderWithItsSlash", .args = {"pics/"}, .out = Title("d.pi", "D") + Title("e.pi", "E")},
        RunCase{.name = "FolderWithADot", .args = {"pics.2024"}, .out = Title("f.pi", "F")},
        RunCase{.name = "FolderThenFile", .args = {"pics", "b"}, .out = Title("d.pi", "D") + Title("e.pi", "E") + Title("b.pi", "B")},
        // Quitting: at a picture, at a document page; with --dos-keys the keys go on to the next.
        RunCase{.name = "QAtTheFirstOfThree", .args = {"--keys=q", "/k", "a", "b", "c"}, .out = Title("a.pi", "A")},
        RunCase{.name = "CapitalQ", .args = {"--keys=Q", "/k", "a", "b", "c"}, .out = Title("a.pi", "A")},
        RunCase{.name = "Escape", .args = {"--keys=<Esc>", "/k", "a", "b", "c"}, .out = Title("a.pi", "A")},
        RunCase{.name = "QAtADocumentPage", .args = {"--keys=Dq", "/k", "a", "b"}, .out = Title("a.pi", "A") + "doc of a\r\n"},
        RunCase{.name = "EscapeWithDosKeysGoesOn", .args = {"--dos-keys", "--keys=<Esc>", "/k", "a", "b"},
                .out = Title("a.pi", "A") + Title("b.pi", "B")},
        RunCase{.name = "QWithDosKeysGoesOn", .args = {"--dos-keys", "--keys=qq", "/k", "a", "b"},
                .out = Title("a.pi", "A") + Title("b.pi", "B")},
        // A slideshow that waits: a Space at each picture's wait once the delay is over, after
        // the script's keys; a document page still waits for a key, which a headless run has not.
        RunCase{.name = "DelayShowsEveryPicture", .args = {"--delay=0.2", "/k", "a", "b", "c"},
                .out = Title("a.pi", "A") + Title("b.pi", "B") + Title("c.pi", "C")},
        RunCase{.name = "DelayAfterTheScript", .args = {"--delay=0", "--keys=Dx", "/k", "a", "b", "c"},
                .out = Title("a.pi", "A") + "doc of a\r\n" + Title("b.pi", "B") + Title("c.pi", "C")},
        RunCase{.name = "DelayHoldsNoDocumentPage", .args = {"--delay=0", "/k", "/d", "a", "b"},
                .out = Title("a.pi", "A") + "doc of a\r\n"},
        RunCase{.name = "DelayWithoutWaitingForKeys", .args = {"--delay=5", "a", "b"},
                .out = Title("a.pi", "A") + Title("b.pi", "B")},
        // Browsing: one picture named, then those after it in its folder in the search's order;
        // the end of the folder ends the run. Several files, a folder or a pattern: just those.
        RunCase{.name = "BrowseGoesOnInTheFolder", .args = {"--browse", "pics/d"}, .out = Title("d.pi", "D") + Title("e.pi", "E")},
        RunCase{.name = "BrowseAsTheDesktopDoes", .args = {"--exact-names", "--browse", "--keys=xxx", "/k", "--", "b.pi"},
                .out = Title("b.pi", "B") + Title("c.pi", "C") + Title("x.pi", kNotPi),
                .err = "orv: x.pi: not a Pi file\n", .status = 1},
        RunCase{.name = "BrowseFindsTheNameInAnyCase", .args = {"--browse", "/k", "--keys=xxx", "PICS/D.PI"},
                .out = Title("d.pi", "D") + Title("e.pi", "E")},
        RunCase{.name = "BrowseAFileWithoutItsExtension", .args = {"--exact-names", "--browse", "noext"},
                .out = Title("noext", "N") + Title("x.pi", kNotPi), .err = "orv: x.pi: not a Pi file\n", .status = 1},
        RunCase{.name = "BrowseTheLastOfTheFolder", .args = {"--browse", "pics/e.pi"}, .out = Title("e.pi", "E")},
        RunCase{.name = "BrowseTwoFilesShowsThoseTwo", .args = {"--browse", "pics/d", "b"}, .out = Title("d.pi", "D") + Title("b.pi", "B")},
        RunCase{.name = "BrowseAFolderShowsIt", .args = {"--browse", "pics"}, .out = Title("d.pi", "D") + Title("e.pi", "E")},
        RunCase{.name = "BrowseAPatternShowsItsMatches", .args = {"--browse", "pics/d*"}, .out = Title("d.pi", "D")},
        RunCase{.name = "BrowseAMissingFile", .args = {"--browse", "pics/z"}, .out = "", .err = kNoMatch + "'pics/z.pi'\n", .status = 1},
        // A line on standard error for each name not shown, in order; status 1.
        RunCase{.name = "NothingMatches", .args = {"none"}, .out = "", .err = kNoMatch + "'none.pi'\n", .status = 1},
        RunCase{.name = "EmptyFolder", .args = {"empty"}, .out = "", .err = kNoMatch + "'empty/*.pi'\n", .status = 1},
        RunCase{.name = "NotAPiFile", .args = {"x"}, .out = Title("x.pi", kNotPi), .err = "orv: x.pi: not a Pi file\n", .status = 1},
        RunCase{.name = "LinesInTheirOrder", .args = {"none", "a", "x", "pics/z*"},
                .out = Title("a.pi", "A") + Title("x.pi", kNotPi),
                .err = kNoMatch + "'none.pi'\n" + "orv: x.pi: not a Pi file\n" + kNoMatch + "'pics/z*.pi'\n", .status = 1},
        RunCase{.name = "ThePathAsGiven", .args = {"./pics/../x.pi"}, .out = Title("x.pi", kNotPi),
                .err = "orv: ./pics/../x.pi: not a Pi file\n", .status = 1},
        // A folder whose path Shift-JIS cannot write gets a drive of its own; a name that has no
        // DOS form at all matches nothing, and nothing else is due then, not even the usage text.
        RunCase{.name = "AFolderWithEAcute", .args = {"jos\xC3\xA9/pics"}, .out = Title("g.pi", "G")},
        RunCase{.name = "APatternInAFolderWithEAcute", .args = {"/k", "jos\xC3\xA9/pics/*", "a"},
                .out = Title("g.pi", "G")},
        RunCase{.name = "ANameShiftJisCannotWrite", .args = {"/k", "\xED\x95\x9C.pi"}, .out = "",
                .err = kNoMatch + "'\xED\x95\x9C.pi'\n", .status = 1},
        RunCase{.name = "NeitherUtf8NorShiftJis", .args = {"\xFF", "a"}, .out = Title("a.pi", "A"),
                .err = kNoMatch + "'?'\n", .status = 1},
        // A bidirectional override is a control character too: the line never reads backwards.
        RunCase{.name = "ABidirectionalOverride", .args = {"/k", "a\u202Egnp.pi"}, .out = "",
                .err = kNoMatch + "'a?gnp.pi'\n", .status = 1},
        // Exact names: a file as it is named, without the extension rule or wildcards.
        RunCase{.name = "ExactNamesOpenAFileWithoutAnExtension", .args = {"--exact-names", "noext", "a.pi"},
                .out = Title("noext", "N") + Title("a.pi", "A")},
        RunCase{.name = "ExactNamesTakeAStarAsItIs", .args = {"--exact-names", "a*b.pi"}, .out = Title("a*b.pi", "S")},
        RunCase{.name = "ExactNamesStillShowAFolder", .args = {"--exact-names", "pics"},
                .out = Title("d.pi", "D") + Title("e.pi", "E")},
        RunCase{.name = "ExactNamesOfAMissingFile", .args = {"--exact-names", "none"}, .out = Title("none", "\x83\x47\x83\x89\x81\x5B\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD" "2\r\n"),
                .err = "orv: none: DOS error 2 (file not found)\n", .status = 1},
        // The terminal mirror turned off leaves standard error as it is.
        RunCase{.name = "ConsoleOffKeepsTheLines", .args = {"--console=off", "none", "x"}, .out = "",
                .err = kNoMatch + "'none.pi'\n" + "orv: x.pi: not a Pi file\n", .status = 1},
        // An absolute path whose folder does not exist is a path, not options.
        RunCase{.name = "AbsolutePathWithoutItsFolder", .args = {"/nonexistent/dir/x.pi"}, .out = "",
                .err = "orv: no such folder '/nonexistent/dir/'\n", .status = 1},
        // "--" ends the host options; a name that starts with '-' is given as ./-x.pi.
        RunCase{.name = "DotSlashForADashName", .args = {"./-x.pi"}, .out = Title("-x.pi", "X")},
        RunCase{.name = "DashDashThenAName", .args = {"--", "./-x.pi", "a"}, .out = Title("-x.pi", "X") + Title("a.pi", "A")},
        // Snapshots: one line of ours, status 74, the run goes on; a program error comes first.
        RunCase{.name = "SnapshotToADevice", .args = {"--snapshot=/dev/full", "a", "b"},
                .out = Title("a.pi", "A") + Title("b.pi", "B"),
                .err = "orv: cannot write the snapshot '/dev/full': it is not a regular file\n", .status = 74},
        RunCase{.name = "SnapshotToAFifo", .args = {"--snapshot=fifo", "a"}, .out = Title("a.pi", "A"),
                .err = "orv: cannot write the snapshot 'fifo': it is not a regular file\n", .status = 74},
        RunCase{.name = "SnapshotToAFolder", .args = {"--snapshot=pics", "a"}, .out = Title("a.pi", "A"),
                .err = "orv: cannot write the snapshot 'pics': it is not a regular file\n", .status = 74},
        RunCase{.name = "SnapshotBeforeTheLines", .args = {"--snapshot=/dev/full", "none"}, .out = "",
                .err = kNoMatch + "'none.pi'\n" + "orv: cannot write the snapshot '/dev/full': it is not a regular file\n",
                .status = 74},
        RunCase{.name = "ProgramErrorBeforeAll", .args = {"--snapshot=/dev/full", "--keys=Cnowhere<Enter>", "/k", "none", "a"},
                .out = Title("a.pi", "A") + "\x83\x52\x83\x73\x81\x5B\x90\xE6 : nowhere\r\nRuntime error 003 at 0004:0107.\r\n",
                .err = kNoMatch + "'none.pi'\n" + "orv: cannot copy into 'nowhere': no such folder (DOS error 3); the run ended\n" +
                       "orv: cannot write the snapshot '/dev/full': it is not a regular file\n",
                .status = 3}),
    [](const testing::TestParamInfo<RunCase>& i) { return i.param.name; });

TEST_F(HostRun, TwoDashesBeforeAnOptionOfTwoDashesGiveTheUsageText) {
  const RunResult r = Run({"--", "--keys=q"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\r\n"), std::string::npos);
  EXPECT_TRUE(r.out.starts_with("Orvale")) << r.out;
}

TEST_F(HostRun, QAtTheCopyQuestionIsPartOfTheAnswer) {
  fs::create_directory(dir_ / "out");
  const RunResult r = Run({"--keys=Cq<Backspace>out<Enter>", "/k", "a", "b"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir_ / "out/a.pi"), ReadFile(dir_ / "a.pi"));
  EXPECT_NE(r.out.find(Title("b.pi", "B")), std::string::npos) << r.out;
}

// The snapshot of a run ended by q is the picture it ended at: the mode is set back after it.
TEST_F(HostRun, QKeepsThePictureInTheFinalSnapshot) {
  ASSERT_EQ(Run({"--snapshot=q.png", "--keys=q", "/k", "a", "b"}).status, 0);
  ASSERT_EQ(Run({"--snapshot=end.png", "--keys=", "/k", "a"}).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "q.png"), ReadFile(dir_ / "end.png"));
}

// A shell-expanded folder of ten thousand pictures, and as many names in a folder that has none
// of them: the pictures in order, a line for each name, status 1.
TEST_F(HostRun, TwentyThousandNamesInOneRun) {
  fs::create_directories(dir_ / "many");
  fs::create_directories(dir_ / "none");
  const std::string picture = tools::EncodePi(CommentedPicture(8, 2, 1, ""));
  std::vector<std::string> args = {"--console=utf8"};
  std::string out, err;
  for (int i = 0; i < 10'000; ++i) {
    const std::string name = std::to_string(i) + ".pi";
    WriteFile(dir_ / "many" / name, picture);
    args.push_back("many/" + name);
    args.push_back("none/" + name);
    out += Title(name, "");
    err += kNoMatch + "'none/" + name + "'\n";
  }
  const RunResult r = Run(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, AtRunEnd(out));
  EXPECT_EQ(r.err, err);
}

// A signal ends the run after the host has cleaned up: the final snapshot is written and the
// terminal left at the start of a line; the process then ends by that same signal.
struct SignalCase {
  int signal;
  std::string name;
};

class HostRunSignal : public HostRun, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(HostRunSignal, EndsTheRunByItAfterCleaningUp) {
  WritePi(dir_ / "tall.pi", "T", 4000);  // at 50 lines a second, over a minute
  const RunResult r = Run({"--line-rate=50", "--snapshot=last.png", "none", "tall"}, SignalAfter{GetParam().signal, 500ms});
  EXPECT_EQ(r.signal, GetParam().signal);
  EXPECT_EQ(r.out, Title("tall.pi", "T") + "\n");
  EXPECT_EQ(r.err, kNoMatch + "'none.pi'\n");
  EXPECT_TRUE(fs::exists(dir_ / "last.png"));
}

INSTANTIATE_TEST_SUITE_P(Signals, HostRunSignal,
                         ::testing::Values(SignalCase{SIGINT, "Interrupt"}, SignalCase{SIGTERM, "Terminate"},
                                           SignalCase{SIGHUP, "HangUp"}),
                         [](const testing::TestParamInfo<SignalCase>& i) { return i.param.name; });

}  // namespace
}  // namespace orv::test
