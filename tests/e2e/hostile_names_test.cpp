// The built program on names and files that a hostile user or file system gives it: long
// paths, names that differ only in case, several dots, devices, Shift-JIS trail bytes, names
// without a Shift-JIS form, the console line on the terminal and the smallest WorkArea. Each
// row says what the user sees (the titles and comments on the terminal, the document shown) and
// what is on disk afterwards, every file compared by its hash.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "support/view_fixture.h"
#include "support/file_tree.h"
#include "support/run_orv.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// The terminal mirror turns ESC "[2J" into a line break: a title is "\n" NAME TAB COMMENT.
std::string Title(const std::string& name, const std::string& comment) { return "\n" + name + "\t" + comment; }

// "エラーが発生しました" and the DOS error number, in Shift-JIS.
std::string LoadError(int code) {
  return "\x83\x47\x83\x89\x81\x5B\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD" + std::to_string(code);
}

// A file written through its folder, so that its whole path may be longer than the host's
// limit for one path (the folder's own path is not).
void WriteFileIn(const fs::path& folder, const std::string& name, std::string_view bytes) {
  const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder_fd, 0) << folder;
  const int fd = openat(folder_fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  close(folder_fd);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// One run: the files it starts with, the command, and what must show.
struct Row {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // path and bytes; a path ending in '/' is a folder
  std::vector<std::pair<std::string, std::string>> links;  // path, target
  std::vector<std::string> args;                           // after --headless --console=sjis
  std::vector<std::string> shown;                          // pieces of standard output, in this order
  std::vector<std::string> not_shown;
  std::string error_line;                                  // a line standard error must hold
  // Entries the run adds or changes, with their expected bytes; everything else stays as it was.
  std::vector<std::pair<std::string, std::string>> changed;
  int exit_code = 0;
};
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class HostileNames : public testing::TestWithParam<Row> {
 protected:
  void Prepare(const Row& row) {
    for (const auto& [path, bytes] : row.files) {
      if (path.ends_with('/')) {
        fs::create_directories(dir / path);
      } else {
        fs::create_directories((dir / path).parent_path());
        WriteFileIn((dir / path).parent_path(), (dir / path).filename().string(), bytes);
      }
    }
    for (const auto& [path, target] : row.links) fs::create_symlink(target, dir / path);
  }
  TempDir dir;
};

TEST_P(HostileNames, ShowAndCopyTheRightFile) {
  const Row& row = GetParam();
  Prepare(row);
  TreeState expected = StateOf(dir.path());
  for (const auto& [path, bytes] : row.changed) expected[path] = bytes == "dir" ? "dir" : ContentHash(bytes);

  std::vector<std::string> args = {"--headless", "--console=sjis"};
  args.insert(args.end(), row.args.begin(), row.args.end());
  const RunResult run = RunOrv(args, dir.path(), 20);

  EXPECT_EQ(run.status, row.exit_code) << run.err;
  std::size_t at = 0;
  for (const std::string& piece : row.shown) {
    const std::size_t found = run.out.find(piece, at);
    EXPECT_NE(found, std::string::npos) << "missing, in order: " << piece << "\nin: " << run.out;
    if (found != std::string::npos) at = found + piece.size();
  }
  for (const std::string& piece : row.not_shown) EXPECT_EQ(run.out.find(piece), std::string::npos) << piece;
  if (!row.error_line.empty()) {
    EXPECT_NE(run.err.find(row.error_line), std::string::npos) << run.err;
  }
  EXPECT_EQ(StateOf(dir.path()), expected);
}

const std::string k248A(248, 'A');
const std::string kCafe = "caf\xC3\xA9";  // café
const std::string kSo = "\x83\x5C";       // ソ in Shift-JIS: its trail byte is 5Ch
const std::string kSoUtf8 = "\xE3\x82\xBD";
const std::string kGazouSjis = "\x89\xE6\x91\x9C";  // 画像

// A folder path of 4,020 bytes, made of names of 250: a name of 80 more does not fit a path.
std::string DeepFolder() {
  std::string folder = "deep";
  for (int i = 0; i < 16; ++i) folder += "/" + std::string(250, static_cast<char>('a' + i));
  return folder;
}

const Row kLongPaths[] = {
    // Cut to 255 bytes, "pics/A…A.pi" named "pics/A…A.p".
    {.name = "APathPast255BytesNamesItsOwnFile",
     .files = {{"pics/" + k248A + ".pi", Picture("right")}, {"pics/" + k248A + ".p", Picture("wrong")}, {"keep/", ""}},
     .args = {"--keys=Ckeep<Enter>", "/k", "pics/" + k248A + ".pi"},
     .shown = {Title(k248A + ".pi", "right")},
     .not_shown = {"wrong"},
     .changed = {{"keep/" + k248A + ".pi", Picture("right")}}},
    {.name = "TheSearchSkipsAPathTooLongToBuild",
     .files = {{DeepFolder() + "/" + std::string(76, 'n') + ".pi", Picture("too far")}, {DeepFolder() + "/s.pi", Picture("near")}},
     .args = {DeepFolder() + "/*"},
     .shown = {Title("s.pi", "near")},
     .not_shown = {"too far"},
     .error_line = "skipped '" + DeepFolder() + "/" + std::string(76, 'n') + ".pi': the path is longer than 4,095 bytes",
     .exit_code = 1},
    // An exact name longer than a path: cut, it would be the file of its first 4,095 bytes.
    {.name = "AnExactNameTooLongToBeAPathIsNotCut",
     .files = {{DeepFolder() + "/" + std::string(76, 'n') + ".pi", Picture("too far")},
               {DeepFolder() + "/" + std::string(4095 - DeepFolder().size() - 1, 'n'), Picture("cut")}},
     .args = {"--exact-names", "/k", DeepFolder() + "/" + std::string(76, 'n') + ".pi"},
     .not_shown = {"too far", "cut"},
     .error_line = DeepFolder() + "/" + std::string(76, 'n') + ".pi: DOS error 3",
     .exit_code = 1},
    // The answer and the name do not fit a path together: the copy's error, nothing written, not
    // even where a cut answer would lead.
    {.name = "ACopyDestinationThatDoesNotFitEndsTheCopy",
     .files = {{"a.pi", Picture("a")}, {DeepFolder() + "/", ""}, {"deep/" + std::string(249, 'a') + "/", ""}},
     .args = {"--keys=C" + DeepFolder() + "/" + std::string(4095 - DeepFolder().size() - 1 - 2, 'd') + "<Enter>", "/k", "a"},
     .shown = {Title("a.pi", "a"), "Runtime error 003 at 0004:0107."},
     .exit_code = 3},
};

const Row kCaseOnlyNames[] = {
    {.name = "EachNameOpensItsOwnFile",
     .files = {{"pics/CASE.PI", Picture("upper")}, {"pics/Case.pi", Picture("title")}, {"pics/case.pi", Picture("lower")}},
     .args = {"pics/*"},
     .shown = {Title("CASE.PI", "upper"), Title("Case.pi", "title"), Title("case.pi", "lower")}},
    // Case.doc exists as written; CASE.PI's and case.pi's documents are found without regard to
    // case, and the first in the search's order is "CASE.DOC".
    {.name = "TheDocumentIsTheExactNameOrElseTheFirstInOrder",
     .files = {{"pics/CASE.PI", Picture("upper")}, {"pics/Case.pi", Picture("title")}, {"pics/case.pi", Picture("lower")},
               {"pics/Case.doc", "for Case\r\n"}, {"pics/CASE.DOC", "for CASE\r\n"}, {"pics/case.dOC", "for case\r\n"}},
     .args = {"--keys=D.D.D.", "/k", "pics/*"},
     .shown = {Title("CASE.PI", "upper"), "for CASE", Title("Case.pi", "title"), "for Case", Title("case.pi", "lower"),
               "for CASE"}},
    // Copied into one folder, three files stay three, each named as it is.
    {.name = "CopiesIntoOneFolderKeepEveryName",
     .files = {{"pics/CASE.PI", Picture("upper")}, {"pics/Case.pi", Picture("title")}, {"pics/case.pi", Picture("lower")},
               {"keep/", ""}},
     .args = {"--keys=Ckeep<Enter>CC", "/k", "pics/*"},
     .changed = {{"keep/CASE.PI", Picture("upper")}, {"keep/Case.pi", Picture("title")}, {"keep/case.pi", Picture("lower")}}},
    // The document found as Case.doc is copied as Case.doc; the keep folder's CASE.DOC is another file.
    {.name = "ACopyIsNamedAsTheFileItCopies",
     .files = {{"pics/CASE.PI", Picture("upper")}, {"pics/Case.doc", "found\r\n"}, {"keep/CASE.DOC", "other\r\n"}},
     .args = {"--keys=Ckeep<Enter>", "/k", "pics/CASE.PI"},
     .changed = {{"keep/CASE.PI", Picture("upper")}, {"keep/Case.doc", "found\r\n"}}},
};

const Row kSeveralDots[] = {
    {.name = "AllButTheLastDotBelongToTheName",
     .files = {{"my.photo.pi", Picture("photo")}, {"my.pi", Picture("my")}},
     .args = {"my.photo.pi"},
     .shown = {Title("my.photo.pi", "photo")},
     .not_shown = {"\tmy"}},
    {.name = "ANameWithADateInIt",
     .files = {{"archive.2024.pi", Picture("archive")}},
     .args = {"archive.2024.pi"},
     .shown = {Title("archive.2024.pi", "archive")}},
    {.name = "AnotherExtensionBecomesPi",
     .files = {{"photo.pi", Picture("photo")}},
     .args = {"photo.jpg"},
     .shown = {Title("photo.pi", "photo")}},
    {.name = "TheDocumentKeepsEveryDotButTheLast",
     .files = {{"my.photo.pi", Picture("photo")}, {"my.photo.doc", "photo document\r\n"}, {"my.doc", "my document\r\n"}},
     .args = {"--keys=D", "/k", "my.photo.pi"},
     .shown = {Title("my.photo.pi", "photo"), "photo document"},
     .not_shown = {"my document"}},
    {.name = "TheCopyTakesTheSameDocument",
     .files = {{"my.photo.pi", Picture("photo")}, {"my.photo.doc", "photo document\r\n"}, {"my.doc", "my document\r\n"},
               {"keep/", ""}},
     .args = {"--keys=Ckeep<Enter>", "/k", "my.photo.pi"},
     .changed = {{"keep/my.photo.pi", Picture("photo")}, {"keep/my.photo.doc", "photo document\r\n"}}},
    {.name = "ADotThatStartsTheNameIsNoExtension",
     .files = {{"pics/.hidden.pi", Picture("hidden")}, {"pics/.hidden.doc", "hidden document\r\n"}, {"pics/.doc", "dot\r\n"}},
     .args = {"--keys=D", "/k", "pics/.hidden"},
     .shown = {Title(".hidden.pi", "hidden"), "hidden document"}},
};

const Row kDevices[] = {
    {.name = "APictureThatIsADeviceIsRefused",
     .links = {{"zero.pi", "/dev/zero"}},
     .args = {"zero.pi"},
     .shown = {Title("zero.pi", ""), LoadError(5)},
     .error_line = "orv: zero.pi: DOS error 5 (access denied)\n",
     .exit_code = 1},
    // Skipped, the document takes no key: the next picture has the one the script types. (Read,
    // /dev/zero is one endless line.)
    {.name = "ADocumentThatIsADeviceIsSkipped",
     .files = {{"a.pi", Picture("a")}, {"b.pi", Picture("b")}},
     .links = {{"a.doc", "/dev/zero"}},
     .args = {"--keys=Dx", "/k", "*"},
     .shown = {Title("a.pi", "a"), Title("b.pi", "b")}},
    {.name = "ADeviceIsNeverCopied",
     .files = {{"a.pi", Picture("a")}, {"keep/", ""}},
     .links = {{"a.doc", "/dev/zero"}},
     .args = {"--keys=Ckeep<Enter>", "/k", "a.pi"},
     .changed = {{"keep/a.pi", Picture("a")}}},
};

const Row kTrailByteDestinations[] = {
    // 宛先ソ: the answer ends in a double-byte character whose trail byte is 5Ch.
    {.name = "ADestinationEndingInATrailByte5CGetsItsSeparator",
     .files = {{"a.pi", Picture("a")}, {"\xE5\xAE\x9B\xE5\x85\x88" + kSoUtf8 + "/", ""}},
     .args = {"--keys=C\xE5\xAE\x9B\xE5\x85\x88" + kSoUtf8 + "<Enter>", "/k", "a.pi"},
     .changed = {{"\xE5\xAE\x9B\xE5\x85\x88" + kSoUtf8 + "/a.pi", Picture("a")}}},
};

const Row kNamesWithoutShiftJis[] = {
    {.name = "APictureWithoutAShiftJisNameGetsAnAlias",
     .files = {{"pics/" + kCafe + ".pi", Picture("cafe")}, {"pics/plain.pi", Picture("plain")}},
     .args = {"pics/*"},
     .shown = {Title("CAF~1.PI", "cafe"), Title("plain.pi", "plain")}},
    {.name = "ItsDocumentFollowsTheAlias",
     .files = {{"pics/" + kCafe + ".pi", Picture("cafe")}, {"pics/" + kCafe + ".doc", "cafe document\r\n"}},
     .args = {"--keys=D.", "/k", "pics/caf~1"},
     .shown = {Title("CAF~1.PI", "cafe"), "cafe document"}},
    // The copies take the names of the files they copy, not their aliases.
    {.name = "ItsCopiesHaveTheirOwnNames",
     .files = {{"pics/" + kCafe + ".pi", Picture("cafe")}, {"pics/" + kCafe + ".doc", "cafe document\r\n"}, {"keep/", ""}},
     .args = {"--keys=Ckeep<Enter>", "/k", "pics/caf~1"},
     .changed = {{"keep/" + kCafe + ".pi", Picture("cafe")}, {"keep/" + kCafe + ".doc", "cafe document\r\n"}}},
    // Old archives' raw Shift-JIS names pass as their bytes, and their copies keep them.
    {.name = "RawShiftJisNamesPassAsTheirBytes",
     .files = {{"pics/" + kGazouSjis + ".pi", Picture("raw")}, {"keep/", ""}},
     .args = {"--keys=Ckeep<Enter>", "/k", "pics/*"},
     .shown = {Title(kGazouSjis + ".pi", "raw")},
     .changed = {{"keep/" + kGazouSjis + ".pi", Picture("raw")}}},
    {.name = "ANameNoDosPathCanHoldGetsAnAlias",
     .files = {{"pics/a:b.pi", Picture("colon")}, {"pics/c\x1B[2J.pi", Picture("escape")}},
     .args = {"pics/*"},
     .shown = {Title("AB~1.PI", "colon"), Title("C2J~1.PI", "escape")}},
};

// The copy question's answer corrected with Backspace, as the terminal shows it.
const Row kConsoleLine[] = {
    {.name = "BackspaceRubsOutOnTheTerminal",
     .files = {{"a.pi", Picture("a")}, {"keep/", ""}},
     .args = {"--keys=Cwrong<Backspace><Backspace><Backspace><Backspace><Backspace>keep<Enter>", "/k", "a.pi"},
     .shown = {"wrong\b \b\b \b\b \b\b \b\b \bkeep\r\n"},
     .changed = {{"keep/a.pi", Picture("a")}}},
};

// The command line the desktop entry gives for these files (its Exec line, %F the files as a
// program that passes relative names hands them over), without the program's own name.
std::vector<std::string> AsTheDesktopOpens(const std::vector<std::string>& files) {
  std::istringstream entry(ReadFile(fs::path(ORV_SOURCE_DIR) / "dist/orvale.desktop"));
  std::string line;
  while (std::getline(entry, line) && !line.starts_with("Exec=")) {
  }
  std::istringstream words(line.substr(line.find('=') + 1));
  std::vector<std::string> args;
  for (std::string word; words >> word;) {
    if (word == "%F") args.insert(args.end(), files.begin(), files.end());
    else args.push_back(word);
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

// Whatever a file is named, the desktop's command line opens it as a file: never an option of
// ours (a snapshot written over another file), never one of the viewer's, never another file.
const Row kDesktopNames[] = {
    {.name = "ANameThatIsAHostOptionIsAFile",
     .files = {{"--snapshot=victim.txt", Picture("dashes")}, {"victim.txt", "the user's notes\n"}},
     .args = AsTheDesktopOpens({"--snapshot=victim.txt"}),
     .shown = {Title("--snapshot=victim.txt", "dashes")}},
    {.name = "NamesThatStartWithADashAreFiles",
     .files = {{"-x.pi", Picture("dash")}, {"--", Picture("two dashes")}, {"-k", Picture("viewer option")}},
     .args = Then({"--keys=xx"}, AsTheDesktopOpens({"-x.pi", "--", "-k"})),
     .shown = {Title("-x.pi", "dash"), Title("--", "two dashes"), Title("-k", "viewer option")}},
    {.name = "ANameThatStartsWithASlashIsAFile",
     .files = {{"a.pi", Picture("a")}},
     .args = Then({"--keys=xx"}, AsTheDesktopOpens({"/k", "a.pi"})),
     .shown = {Title("k", LoadError(2)), Title("a.pi", "a")},
     .error_line = "orv: /k: DOS error 2 (file not found)\n",
     .exit_code = 1},
    {.name = "ABackslashIsPartOfTheName",
     .files = {{"back\\slash.pi", Picture("backslash")}, {"back/", ""}, {"back/slash.pi", Picture("wrong")}},
     .args = AsTheDesktopOpens({"back\\slash.pi"}),
     .shown = {"backslash"},
     .not_shown = {"wrong"}},
};

tools::PiPicture SmallestPicture() {
  tools::PiPicture picture = CommentedPicture(192, 144, 6, "");
  picture.palette.emplace();
  for (int i = 0; i < tools::kPiPaletteBytes; ++i) (*picture.palette)[i] = static_cast<u8>(i);
  picture.position = {{0, 0}};
  return picture;
}

// The smallest WorkArea that --help names shows a picture with an empty comment, a palette and a
// position record.
TEST(HostileMemory, TheDocumentedMinimumShowsAPicture) {
  TempDir dir;
  WriteFile(dir / "p.pi", tools::EncodePi(SmallestPicture()));
  const RunResult help = RunOrv({"--help"});
  const std::size_t at = help.out.find("--memory=N");
  ASSERT_NE(at, std::string::npos);
  const std::size_t open = help.out.find('(', at);
  const std::string minimum = help.out.substr(open + 1, help.out.find(' ', open) - open - 1);

  const RunResult run = RunOrv({"--headless", "--console=sjis", "--memory=" + minimum, "p.pi"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(Title("p.pi", "")), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(LoadError(-33).substr(0, 20)), std::string::npos) << "no load error with " << minimum;

  const RunResult smaller = RunOrv({"--headless", "--memory=" + std::to_string(std::stoi(minimum) - 1), "p.pi"}, dir.path());
  EXPECT_EQ(smaller.status, 64);
  EXPECT_NE(smaller.err.find("from " + minimum + " to 65535"), std::string::npos) << smaller.err;
}

INSTANTIATE_TEST_SUITE_P(LongPaths, HostileNames, testing::ValuesIn(kLongPaths),
                         [](const auto& param_info) { return param_info.param.name; });
INSTANTIATE_TEST_SUITE_P(CaseOnlyNames, HostileNames, testing::ValuesIn(kCaseOnlyNames),
                         [](const auto& param_info) { return param_info.param.name; });
INSTANTIATE_TEST_SUITE_P(SeveralDots, HostileNames, testing::ValuesIn(kSeveralDots),
                         [](const auto& param_info) { return param_info.param.name; });
INSTANTIATE_TEST_SUITE_P(Devices, HostileNames, testing::ValuesIn(kDevices),
                         [](const auto& param_info) { return param_info.param.name; });
INSTANTIATE_TEST_SUITE_P(TrailBytes, HostileNames, testing::ValuesIn(kTrailByteDestinations),
                         [](const auto& param_info) { return param_info.param.name; });
INSTANTIATE_TEST_SUITE_P(NamesWithoutShiftJis, HostileNames, testing::ValuesIn(kNamesWithoutShiftJis),
                         [](const auto& param_info) { return param_info.param.name; });
INSTANTIATE_TEST_SUITE_P(DesktopNames, HostileNames, testing::ValuesIn(kDesktopNames),
                         [](const auto& param_info) { return param_info.param.name; });
INSTANTIATE_TEST_SUITE_P(ConsoleLine, HostileNames, testing::ValuesIn(kConsoleLine),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace orv::test
